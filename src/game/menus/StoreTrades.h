#pragma once
#include <string>

namespace tessaly {

struct Product;

// What the store's products do to the balances, without the dialog: which products can act,
// how a price reads, and the two payments. Each payment changes the balances through
// `AddToBalance` and stores them in the profile at once.
namespace StoreTrades {

// A product the store can act on: an amount and a price that are whole and not negative.
bool Tradeable(const Product& product);

// The shortest decimal form of a price that reads back as the same float: 10.0 is "10", 9.99 is
// "9.99" (not the float's "9.98999977"), never with an exponent.
std::string PriceText(float price);

// The "coins" trade: the price comes off the gems first, then the amount goes on the coins.
enum class TradeResult { Done, NotEnoughGems, Refused };
TradeResult GemsForCoins(const Product& product);

// The "video_ad" reward: the product's amount goes on the gems.
void PayVideo(const Product& product);

} // namespace StoreTrades

} // namespace tessaly
