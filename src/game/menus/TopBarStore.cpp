#include "game/menus/TopBarStore.h"

#include <memory>
#include <optional>

#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/ui/Label.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/MenuSeams.h"
#include "game/menus/RecyclingList.h"
#include "game/menus/StoreListItem.h"
#include "game/menus/StoreTrades.h"
#include "game/net/APIs.h"
#include "game/net/JsonHelper.h"
#include "game/net/Product.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/SharedResources.h"
#include "game/shell/UtilitiesLerp.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "game/state/StartupGate.h"

namespace tessaly::TopBarStore {

namespace {
using L = LocalizationManager;

constexpr long long POLL_MS = 30;
constexpr long long RETRY_MS = 3000;
constexpr int MAX_TRIES = 2;
constexpr int TOAST_SECONDS = 3;

bool Showing(engine::Node* dialog) { return dialog && !dialog->isDestroyed() && dialog->activeSelf(); }

void CountUp(BottomNavEventManager& bar, engine::Label* label, int from, int to) {
    if (label) bar.StartRoutine(Utilities::Lerp::LerpTextValue(label, from, to, false));
}

std::vector<Product> BuiltInProducts() {
    try {
        if (auto list = JsonHelper::GetList<Product>(SharedData::FirstCatalogListStore)) return *list;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("store: the built-in product list does not read: ") + e.what());
    }
    return {};
}
} // namespace

engine::Routine BuildList(BottomNavEventManager& bar) {
    while (SharedData::UserData::Language.empty() || SharedData::Store::Products.empty() ||
           SharedResources::CURRENT_PAGE != Config::PAGE_MAIN_MENU)
        co_await engine::RealMs{POLL_MS};
    const TopBarView& view = bar.view();
    if (!view.storeList || !view._listI_tem) co_return;
    view.storeList->onItemLoaded = [&bar](ListItemBase& item) { FillRow(bar, item); };
    view.storeList->Create(static_cast<int>(SharedData::Store::Products.size()), *view._listI_tem);
}

void FillRow(BottomNavEventManager& bar, ListItemBase& item) {
    auto* row = dynamic_cast<StoreListItem*>(&item);
    const auto& products = SharedData::Store::Products;
    if (!row || item.Index() < 0 || item.Index() >= static_cast<int>(products.size())) return;
    row->ResetToTemplate();
    // The row keeps its own copy: the product list may be replaced while the store is open.
    Product product = products[static_cast<size_t>(item.Index())];
    row->SetOnClickListener([&bar, product] { ProductClicked(bar, product); });
    if (!product.name || !product.category) return;
    if (*product.category == Config::PRODUCT_CATEGORY_VIDEO_AD) {
        row->SetTitle("x" + std::to_string(product.coins));
        row->ShowIconVideo();
        LocalizedLabel::UseTextFont(row->itemPrice);
    } else if (*product.category == "coins") {
        row->SetTitle("x" + std::to_string(product.coins));
        row->SetPrice(StoreTrades::PriceText(product.price) + " " + L::GetLocalizedValue(L::Keys::diamond));
        LocalizedLabel::UseTextFont(row->itemPrice);
        row->SetItemImageResources(bar.view().coinSprite);
    }
    LocalizedLabel::UseTextFont(row->title);   // the number font has no Latin "x"
}

void Open(const TopBarView& view) {
    if (view.storeCoinHolder) {
        view.storeCoinHolder->SetText(std::to_string(SharedData::Coins));
        LocalizedLabel::UseNumberFont(view.storeCoinHolder);
    }
    if (view.storeDiamondHolder) {
        view.storeDiamondHolder->SetText(std::to_string(SharedData::Diamond));
        LocalizedLabel::UseNumberFont(view.storeDiamondHolder);
    }
    if (view.storeDialog) view.storeDialog->SetActive(true);
}

bool Close(const TopBarView& view) {
    if (!Showing(view.storeDialog)) return false;
    view.storeDialog->SetActive(false);
    return true;
}

void ProductClicked(BottomNavEventManager& bar, const Product& product) {
    SharedResources::Audio::PlayTabButtonSound();
    if (!product.category) return;
    if (!StoreTrades::Tradeable(product)) {
        engine::Log::Error("store: product " + std::to_string(product.id) + " has a negative amount or price");
        return;
    }
    if (*product.category == Config::PRODUCT_CATEGORY_VIDEO_AD) {
        menus::PrepareVideoAd([&bar, product] { VideoReward(bar, product); }, [] { menus::DismissBusyDialog(); },
                              [] { menus::DismissBusyDialog(); });
    } else if (*product.category == "coins") {
        std::string question =
            Utilities::Fulfill(L::GetLocalizedValue(L::Keys::PURCHASE_CONFIRM), L::GetLocalizedNumber(product.price));
        menus::AskYesNo(question, [&bar, product] { Trade(bar, product); });
    }
}

void VideoReward(BottomNavEventManager& bar, const Product& product) {
    menus::DismissBusyDialog();
    if (bar.view().storeDialog) bar.view().storeDialog->SetActive(false);
    const int oldDiamond = SharedData::Diamond;
    StoreTrades::PayVideo(product);
    CountUp(bar, bar.wallet().diamonds, oldDiamond, SharedData::Diamond);
    std::string paid = Utilities::Fulfill(L::GetLocalizedValue(L::Keys::VideoPaid), L::GetLocalizedNumber(product.coins));
    menus::ShowToast(bar, paid, TOAST_SECONDS);
}

void Trade(BottomNavEventManager& bar, const Product& product) {
    const int oldDiamond = SharedData::Diamond;
    const int oldCoins = SharedData::Coins;
    switch (StoreTrades::GemsForCoins(product)) {
    case StoreTrades::TradeResult::Refused: return;
    case StoreTrades::TradeResult::NotEnoughGems:
        menus::ShowToast(bar, L::GetLocalizedValue(L::Keys::NotEnoughDiamonds), TOAST_SECONDS);
        return;
    case StoreTrades::TradeResult::Done: break;
    }
    const WalletLabels wallet = bar.wallet();
    LocalizedLabel::ShowNumber(wallet.diamonds, SharedData::Diamond);
    LocalizedLabel::ShowNumber(wallet.coins, SharedData::Coins);
    CountUp(bar, wallet.coins, oldCoins, SharedData::Coins);
    CountUp(bar, wallet.diamonds, oldDiamond, SharedData::Diamond);
    if (bar.view().storeDialog) bar.view().storeDialog->SetActive(false);
}

void StartLoadingProducts() { engine::StartRoutine(LoadProducts()); }

engine::Routine LoadProducts() {
    while (true) {
        StartupGate::loadCatalogStore = true;
        if (SharedData::CountTry >= MAX_TRIES) break;
        // Shared with the request's callback, which may outlive this routine.
        auto reply = std::make_shared<std::optional<std::optional<DataClass>>>();
        APIs::GetStoreProducts([reply](std::optional<DataClass> r) { *reply = std::move(r); });
        while (!*reply) co_await engine::NextFrame{};
        const std::optional<DataClass>& answer = **reply;
        if (!answer) {
            ++SharedData::CountTry;
            co_await engine::RealMs{RETRY_MS};
            continue;
        }
        if (answer->response == Config::RESPONSE_OK && answer->products && !answer->products->empty())
            SharedData::Store::Products = *answer->products;
        break;
    }
    // Without the server's products the store still sells the build's own.
    if (SharedData::Store::Products.empty()) SharedData::Store::Products = BuiltInProducts();
}

} // namespace tessaly::TopBarStore
