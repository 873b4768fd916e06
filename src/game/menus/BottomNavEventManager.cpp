#include "game/menus/BottomNavEventManager.h"

#include <cmath>
#include <optional>
#include <sstream>

#include "engine/core/FrameHooks.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/ads/AdsProviders.h"
#include "game/menus/LevelPanel.h"
#include "game/menus/MenuSeams.h"
#include "game/menus/MenuText.h"
#include "game/menus/MusicListItem.h"
#include "game/menus/RecyclingList.h"
#include "game/menus/StoreListItem.h"
#include "game/net/APIs.h"
#include "game/net/JsonHelper.h"
#include "game/net/Product.h"
#include "game/progression/Level.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/SharedResources.h"
#include "game/shell/UtilitiesLerp.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

namespace {
using L = LocalizationManager;

constexpr long long POLL_MS = 30;
constexpr long long RETRY_MS = 3000;
constexpr int MAX_TRIES = 2;

bool Showing(engine::Node* dialog) { return dialog && !dialog->isDestroyed() && dialog->activeSelf(); }

// The shortest decimal form of a price: 10.0 is "10", 2.5 is "2.5".
std::string PriceText(float price) {
    std::ostringstream out;
    out.precision(9);
    out << price;
    return out.str();
}

// A product the store can act on: an amount and a price that are whole and not negative.
bool Tradeable(const Product& product) {
    return product.coins >= 0 && std::isfinite(product.price) && product.price >= 0 &&
           product.price <= static_cast<float>(std::numeric_limits<int>::max());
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

void BottomNavEventManager::Awake() {
    if (bottomNavEventManager && bottomNavEventManager != this && !bottomNavEventManager->node()->isDestroyed()) {
        engine::Node::Destroy(node());
        return;
    }
    _isLive = true;
    bottomNavEventManager = this;
    engine::Node::DontDestroyOnLoad(node());
    // A kept root is drawn before the scenes made after it: the bar goes to the end of the root
    // list each frame, with the shell (its dialogs and fader) after it.
    _drawOrderHook = engine::FrameHooks::Add(engine::FrameHooks::Hook::Layout, [bar = node()] {
        if (bar->parent() || bar->isDestroyed()) return;
        bar->SetAsLastSibling();
        if (SharedResources::sharedResources) {
            engine::Node* shell = SharedResources::sharedResources->node();
            if (!shell->parent() && !shell->isDestroyed()) shell->SetAsLastSibling();
        }
    });
}

void BottomNavEventManager::OnDestroy() {
    if (_drawOrderHook) engine::FrameHooks::Remove(_drawOrderHook);
    _drawOrderHook = 0;
    if (bottomNavEventManager == this) {
        bottomNavEventManager = nullptr;
        coinsTxt = nullptr;
        diamondTxt = nullptr;
    }
}

void BottomNavEventManager::Start() {
    if (!_isLive) return;
    LocalizedLabel::Show(_view.lvlDialogTxt, L::Keys::Level);
    LocalizedLabel::Show(_view.storeDialogTxt, L::Keys::Store);

    auto label = [](const char* name) -> engine::Label* {
        engine::Node* n = engine::Node::Find(name);
        return n ? n->GetComponent<engine::Label>() : nullptr;
    };
    coinsTxt = label("experience txt");
    diamondTxt = label("diamond txt");
    if (coinsTxt) StartRoutine(Utilities::Lerp::LerpTextValue(coinsTxt, 0, SharedData::Coins, false));
    if (diamondTxt) StartRoutine(Utilities::Lerp::LerpTextValue(diamondTxt, 0, SharedData::Diamond, false));

    Level();
    Level::ApplyAtStart();
    LocalizedLabel::ShowNumber(_view.lvlTxt, SharedData::Level);

    StartRoutine(GetStoreProducts());

    if (_view.settingsButton)
        BindClick(_view.settingsButton, [] { SharedResources::OnPageSelected(Config::PAGE_SETTINGS); });
    if (_view.changeLanguage) {
        if (auto* image = _view.changeLanguage->node()->GetComponent<engine::Image>())
            image->SetSprite(SharedData::UserData::Language == "FA" ? _view.enSprite : _view.faSprite);
        BindClick(_view.changeLanguage, [this] { ChangeLanguageClicked(); });
    }
    LocalizedLabel::Show(_view.levelDescribtion, L::Keys::Level);
}

void BottomNavEventManager::Update() {
    if (!_isLive || !_view.bar) return;
    const std::string& page = SharedResources::CURRENT_PAGE;
    bool show = page == Config::PAGE_MAIN_MENU || page == Config::PAGE_RESULT_PAGE;
    if (_view.bar->activeSelf() != show) _view.bar->SetActive(show);
    // The panels belong to the menu: leaving it closes them.
    if (!show) {
        if (Showing(_view.storeDialog)) _view.storeDialog->SetActive(false);
        if (Showing(_view.dialogLevel)) _view.dialogLevel->SetActive(false);
    }
}

engine::Routine BottomNavEventManager::GetStoreProducts() {
    // The list is built the first time the products are known while the menu shows (products
    // that come in while the player is on another page wait for the menu's next visit).
    while (SharedData::UserData::Language.empty() || SharedData::Store::Products.empty() ||
           SharedResources::CURRENT_PAGE != Config::PAGE_MAIN_MENU)
        co_await engine::RealMs{POLL_MS};
    if (_storeListBuilt || !_view.storeList || !_view._listI_tem) co_return;
    _storeListBuilt = true;
    _view.storeList->onItemLoaded = [this](ListItemBase& item) { HandleOnItemLoadedHandler(item); };
    _view.storeList->Create(static_cast<int>(SharedData::Store::Products.size()), *_view._listI_tem);
}

void BottomNavEventManager::HandleOnItemLoadedHandler(ListItemBase& item) {
    auto* row = dynamic_cast<StoreListItem*>(&item);
    const auto& products = SharedData::Store::Products;
    if (!row || item.Index() < 0 || item.Index() >= static_cast<int>(products.size())) return;
    row->ResetToTemplate();
    // The row keeps its own copy: the product list may be replaced while the store is open.
    Product product = products[static_cast<size_t>(item.Index())];
    row->SetOnClickListener([this, product] { ProductClicked(product); });
    if (!product.name || !product.category) return;
    if (*product.category == Config::PRODUCT_CATEGORY_VIDEO_AD) {
        row->SetTitle("x" + std::to_string(product.coins));
        row->ShowIconVideo();
        LocalizedLabel::UseTextFont(row->itemPrice);
    } else if (*product.category == "coins") {
        row->SetTitle("x" + std::to_string(product.coins));
        row->SetPrice(PriceText(product.price) + " " + L::GetLocalizedValue(L::Keys::diamond));
        LocalizedLabel::UseTextFont(row->itemPrice);
        row->SetItemImageResources(_view.coinSprite);
    }
    LocalizedLabel::UseTextFont(row->title);   // the number font has no Latin "x"
}

void BottomNavEventManager::ProductClicked(const Product& product) {
    SharedResources::Audio::PlayTabButtonSound();
    if (!product.category) return;
    if (!Tradeable(product)) {
        engine::Log::Error("store: product " + std::to_string(product.id) + " has a negative amount or price");
        return;
    }
    if (*product.category == Config::PRODUCT_CATEGORY_VIDEO_AD) {
        menus::PrepareVideoAd([this, product] { VideoReward(product); }, [] { menus::DismissBusyDialog(); },
                              [] { menus::DismissBusyDialog(); });
    } else if (*product.category == "coins") {
        std::string question =
            Utilities::Fulfill(L::GetLocalizedValue(L::Keys::PURCHASE_CONFIRM), L::GetLocalizedNumber(product.price));
        menus::AskYesNo(question, [this, product] { Trade(product); });
    }
}

void BottomNavEventManager::VideoReward(const Product& product) {
    menus::DismissBusyDialog();
    if (_view.storeDialog) _view.storeDialog->SetActive(false);
    int oldDiamond = SharedData::Diamond;
    SharedData::Diamond = menus::AddToBalance(SharedData::Diamond, product.coins);
    AccountManager::SetDiamonds(SharedData::Diamond);
    if (diamondTxt) StartRoutine(Utilities::Lerp::LerpTextValue(diamondTxt, oldDiamond, SharedData::Diamond, false));
}

void BottomNavEventManager::Trade(const Product& product) {
    if (!Tradeable(product)) return;
    if (product.price > static_cast<float>(SharedData::Diamond)) {
        menus::ShowToast(*this, L::GetLocalizedValue(L::Keys::NotEnoughDiamonds), 3);
        return;
    }
    int oldDiamond = SharedData::Diamond;
    int oldCoins = SharedData::Coins;
    SharedData::Diamond = menus::AddToBalance(SharedData::Diamond, -static_cast<std::int64_t>(product.price));
    AccountManager::SetDiamonds(SharedData::Diamond);
    SharedData::Coins = menus::AddToBalance(SharedData::Coins, product.coins);
    AccountManager::SetCoins(SharedData::Coins);
    LocalizedLabel::ShowNumber(diamondTxt, SharedData::Diamond);
    LocalizedLabel::ShowNumber(coinsTxt, SharedData::Coins);
    if (coinsTxt) StartRoutine(Utilities::Lerp::LerpTextValue(coinsTxt, oldCoins, SharedData::Coins, false));
    if (diamondTxt) StartRoutine(Utilities::Lerp::LerpTextValue(diamondTxt, oldDiamond, SharedData::Diamond, false));
    if (_view.storeDialog) _view.storeDialog->SetActive(false);
}

void BottomNavEventManager::openDialogLevel() {
    SharedResources::Audio::PlayTabButtonSound();
    LevelPanel::Open(_view);
}

void BottomNavEventManager::StoreDialog() {
    SharedResources::Audio::PlayTabButtonSound();
    if (_view.storeCoinHolder) {
        _view.storeCoinHolder->SetText(std::to_string(SharedData::Coins));
        LocalizedLabel::UseNumberFont(_view.storeCoinHolder);
    }
    if (_view.storeDiamondHolder) {
        _view.storeDiamondHolder->SetText(std::to_string(SharedData::Diamond));
        LocalizedLabel::UseNumberFont(_view.storeDiamondHolder);
    }
    if (_view.storeDialog) _view.storeDialog->SetActive(true);
}

void BottomNavEventManager::storeButton() {
    if (_view.storeDialog) _view.storeDialog->SetActive(true);
}

void BottomNavEventManager::CloseDialog(engine::Node* dialog) {
    SharedResources::Audio::PlayTabButtonSound();
    if (dialog) dialog->SetActive(false);
}

bool BottomNavEventManager::TakeBack() {
    BottomNavEventManager* top = bottomNavEventManager;
    if (!top) return false;
    if (Showing(top->view().storeDialog)) {
        top->view().storeDialog->SetActive(false);
        return true;
    }
    if (Showing(top->view().dialogLevel)) {
        top->view().dialogLevel->SetActive(false);
        return true;
    }
    return false;
}

void BottomNavEventManager::ChangeLanguageClicked() {
    SharedResources::Audio::PlayTabButtonSound();
    menus::AskYesNo(L::GetLocalizedValue(L::Keys::ChangeLanguage), [this] { SwitchLanguage(); });
}

void BottomNavEventManager::SwitchLanguage() {
    std::string language = SharedData::UserData::Language == "FA" ? "EN" : "FA";
    AccountManager::SetLanguage(language);
    SharedData::UserData::Language = language;
    StartRoutine(AsynchronousLoad(Config::PAGE_SPALSH_SCREEN));
}

engine::Routine BottomNavEventManager::AsynchronousLoad(std::string sceneName) {
    std::string name = sceneName;
    for (size_t at = name.find("playground_"); at != std::string::npos; at = name.find("playground_"))
        name.erase(at, 11);
    std::shared_ptr<engine::AsyncOperation> load = engine::SceneManager::LoadAsync(name);
    if (!load) co_return;
    load->allowSceneActivation = false;
    while (!load->isDone()) {
        if (load->progress() >= 0.9f && !load->allowSceneActivation) {
            load->allowSceneActivation = true;
            // The game's ad driver is named after its class; the first scene makes it afresh too.
            for (const std::string& object : {std::string("ads"), SharedResources::NODE_NAME, NODE_NAME,
                                              std::string("TapsellManager"), AdsProviders::NODE_NAME})
                if (engine::Node* n = engine::Node::Find(object)) engine::Node::Destroy(n);
        }
        co_await engine::NextFrame{};
    }
}

void BottomNavEventManager::StartLoadingStoreProducts() { engine::StartRoutine(LoadStoreProducts()); }

engine::Routine BottomNavEventManager::LoadStoreProducts() {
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

} // namespace tessaly
