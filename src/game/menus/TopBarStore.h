#pragma once

#include "engine/routine/Routine.h"

namespace tessaly {

class BottomNavEventManager;
class ListItemBase;
struct Product;
struct TopBarView;

// The top bar's store dialog: the product rows in a recycling list of `StoreListItem`s, a row's
// click (a rewarded video, or a "coins" trade once the player confirmed it), and the product
// fetch of start-up. The payments themselves are `StoreTrades`; the balances it counts up are the
// bar's wallet.
namespace TopBarStore {

// Builds the store list the first time the products are known while the main menu shows
// (products that come in while the player is on another page wait for the menu's next visit).
engine::Routine BuildList(BottomNavEventManager& bar);
// Fills a store row from its product, by category.
void FillRow(BottomNavEventManager& bar, ListItemBase& item);

// Writes the balances into the dialog and shows it.
void Open(const TopBarView& view);
// Hides the dialog; true when it was showing.
bool Close(const TopBarView& view);

// A product row's click, and the "coins" trade once the player confirmed it.
void ProductClicked(BottomNavEventManager& bar, const Product& product);
void Trade(BottomNavEventManager& bar, const Product& product);
// A completed video of a "video_ad" product: the store closes, the product's amount is added to
// the gems, and a toast says what the video paid ("+5 Gems").
void VideoReward(BottomNavEventManager& bar, const Product& product);

// The store product fetch of start-up: at most two requests, 3000 ms apart; the built-in
// product list when neither brings any products.
engine::Routine LoadProducts();
void StartLoadingProducts();

} // namespace TopBarStore

} // namespace tessaly
