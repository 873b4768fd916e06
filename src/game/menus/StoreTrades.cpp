#include "game/menus/StoreTrades.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/net/Product.h"
#include "game/state/AccountManager.h"
#include "game/state/Balance.h"
#include "game/state/SharedData.h"

namespace tessaly::StoreTrades {

bool Tradeable(const Product& product) {
    return product.coins >= 0 && std::isfinite(product.price) && product.price >= 0 &&
           product.price <= static_cast<float>(std::numeric_limits<int>::max());
}

std::string PriceText(float price) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed);
    if (result.ec != std::errc()) return "?";
    return std::string(buffer, result.ptr);
}

TradeResult GemsForCoins(const Product& product) {
    if (!Tradeable(product)) return TradeResult::Refused;
    if (product.price > static_cast<float>(SharedData::Diamond)) return TradeResult::NotEnoughGems;
    SharedData::Diamond = AddToBalance(SharedData::Diamond, -static_cast<std::int64_t>(product.price));
    AccountManager::SetDiamonds(SharedData::Diamond);
    SharedData::Coins = AddToBalance(SharedData::Coins, product.coins);
    AccountManager::SetCoins(SharedData::Coins);
    return TradeResult::Done;
}

void PayVideo(const Product& product) {
    SharedData::Diamond = AddToBalance(SharedData::Diamond, product.coins);
    AccountManager::SetDiamonds(SharedData::Diamond);
}

} // namespace tessaly::StoreTrades
