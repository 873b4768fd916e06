#include "game/menus/Main.h"

#include <algorithm>
#include <memory>

#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/MenuSeams.h"
#include "game/menus/MenuText.h"
#include "game/menus/MusicListItem.h"
#include "game/menus/RecyclingList.h"
#include "game/net/APIs.h"
#include "game/net/Asset.h"
#include "game/net/JsonHelper.h"
#include "game/shell/BaseDialog.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/Palette.h"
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
// Longer texts are cut with an ellipsis; the row's text area clips what still does not fit.
constexpr std::size_t MAX_TITLE = 40;
constexpr std::size_t MAX_ARTIST = 48;

// The number in a catalog name: its digits without leading zeros; nullopt when the name is not
// a decimal number.
std::optional<std::string> Decimal(const std::optional<std::string>& name) {
    if (!name || name->empty()) return std::nullopt;
    for (char c : *name)
        if (c < '0' || c > '9') return std::nullopt;
    size_t first = name->find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : name->substr(first);
}

bool Actionable(const Asset& asset) {
    return Decimal(asset.name) && asset.metaData && asset.metaData->name && !asset.metaData->name->empty();
}

void SetUnlocked(const std::string& artist) {
    SharedData::UnlockList[artist] = true;
    AccountManager::SaveUnlockList();
}

void CountUp(engine::Label* label, int from, int to) {
    BottomNavEventManager* bar = BottomNavEventManager::bottomNavEventManager;
    if (bar && label) bar->StartRoutine(Utilities::Lerp::LerpTextValue(label, from, to, false));
}

void OpenStore() {
    if (BottomNavEventManager::bottomNavEventManager) BottomNavEventManager::bottomNavEventManager->StoreDialog();
}

std::string Reward(int coefficient, int per) {
    return L::GetLocalizedNumber(std::to_string(static_cast<long long>(coefficient) * per));
}
} // namespace

std::vector<int> Main::SongOrder(const std::vector<Asset>& catalog) {
    std::vector<int> order(catalog.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::vector<std::optional<std::string>> numbers(catalog.size());
    for (size_t i = 0; i < catalog.size(); ++i) numbers[i] = Decimal(catalog[i].name);
    // Numbered entries by their number (equal numbers keep their catalog order), then the rest.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& x = numbers[static_cast<size_t>(a)];
        const auto& y = numbers[static_cast<size_t>(b)];
        if (!x || !y) return x.has_value() && !y.has_value();
        if (x->size() != y->size()) return x->size() < y->size();
        return *x < *y;
    });
    return order;
}

void Main::Start() {
    _alive = std::make_shared<bool>(true);
    APIs::RefreshCountryCode();
    StartRoutine(GetMusicList());
    menus::InitAdProviders();
    if (!SharedData::OpenDialogLevelUp) return;
    SharedData::OpenDialogLevelUp = false;
    if (auto* bar = BottomNavEventManager::bottomNavEventManager; bar && bar->view().lvlTxt)
        bar->view().lvlTxt->SetText(std::to_string(SharedData::Level));
    if (_view.txtCoinLevelUp) _view.txtCoinLevelUp->SetText(Reward(SharedData::PrizeCoefficient, 100));
    if (_view.txtGemLevelUp) _view.txtGemLevelUp->SetText(Reward(SharedData::PrizeCoefficient, 5));
    if (_view.lvlDalogLvlUpTxt) _view.lvlDalogLvlUpTxt->SetText(std::to_string(SharedData::Level));
    if (_view.txtButtonDialogLevelUp) _view.txtButtonDialogLevelUp->SetText(L::GetLocalizedValue(L::Keys::Collect));
    for (engine::Label* label : {_view.txtCoinLevelUp, _view.txtGemLevelUp, _view.lvlDalogLvlUpTxt, _view.txtButtonDialogLevelUp})
        LocalizedLabel::UseTextFont(label);
    if (_view.dialogLevelUpBtn) _view.dialogLevelUpBtn->onClick.AddListener([this] { CollectButton(); });
    if (_view.dialogLevelUp) _view.dialogLevelUp->SetActive(true);
}

void Main::CollectButton() {
    if (_view.dialogLevelUp) _view.dialogLevelUp->SetActive(false);
    SharedResources::Audio::PlayCoinCounter();
    const int oldCoins = SharedData::Coins;
    const int oldDiamond = SharedData::Diamond;
    const std::int64_t coefficient = SharedData::PrizeCoefficient;
    SharedData::Coins = menus::AddToBalance(SharedData::Coins, coefficient * 100);
    AccountManager::SetCoins(SharedData::Coins);
    SharedData::Diamond = menus::AddToBalance(SharedData::Diamond, coefficient * 5);
    AccountManager::SetDiamonds(SharedData::Diamond);
    CountUp(BottomNavEventManager::coinsTxt, oldCoins, SharedData::Coins);
    CountUp(BottomNavEventManager::diamondTxt, oldDiamond, SharedData::Diamond);
    SharedData::PrizeCoefficient = 1;
    AccountManager::SetPrizeCoefficientLevel(1);
}

engine::Routine Main::GetMusicList() {
    while (SharedData::UserData::Language.empty()) co_await engine::RealMs{POLL_MS};
    if (SharedResources::CURRENT_PAGE != Config::PAGE_MAIN_MENU) co_return;
    if (SharedData::AssetsCatalog.empty()) {
        try {
            if (auto list = JsonHelper::GetList<Asset>(SharedData::FirstCatalogListMusic))
                SharedData::AssetsCatalog = std::move(*list);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("main menu: the built-in catalog does not read: ") + e.what());
        }
    }
    if (!_view.musicList || !_view._listItemMusic) co_return;
    _songOrder = SongOrder(SharedData::AssetsCatalog);
    // Every song new to the unlock list goes in locked now, in the order the list shows them, and
    // the list is stored once: a long catalog then costs no store write while it scrolls.
    IndexUnlockList();
    bool added = false;
    for (int entry : _songOrder) {
        const Asset& asset = SharedData::AssetsCatalog[static_cast<size_t>(entry)];
        if (Actionable(asset) && _unlockIndex.find(*asset.metaData->name) == _unlockIndex.end()) {
            AppendLocked(*asset.metaData->name);
            added = true;
        }
    }
    if (added) AccountManager::SaveUnlockList();
    _view.musicList->onItemLoaded = [this](ListItemBase& item) { HandleOnItemLoadedHandlerMusic(item); };
    _view.musicList->Create(static_cast<int>(_songOrder.size()), *_view._listItemMusic);
}

const Asset* Main::EntryOf(const MusicListItem& row, int entry) const {
    int index = row.Index();
    if (index < 0 || index >= static_cast<int>(_songOrder.size()) || _songOrder[static_cast<size_t>(index)] != entry)
        return nullptr;
    if (entry < 0 || entry >= static_cast<int>(SharedData::AssetsCatalog.size())) return nullptr;
    return &SharedData::AssetsCatalog[static_cast<size_t>(entry)];
}

void Main::HandleOnItemLoadedHandlerMusic(ListItemBase& item) {
    auto* row = dynamic_cast<MusicListItem*>(&item);
    if (!row) return;
    row->ResetToTemplate();
    if (row->itemImage) row->itemImage->color = Palette::IDLE;
    const auto& catalog = SharedData::AssetsCatalog;
    if (item.Index() < 0 || item.Index() >= static_cast<int>(_songOrder.size())) return;
    const int entry = _songOrder[static_cast<size_t>(item.Index())];
    if (entry >= static_cast<int>(catalog.size())) return;
    const Asset& asset = catalog[static_cast<size_t>(entry)];

    const bool rtl = SharedData::UserData::Language == "FA";
    for (engine::Label* label : {row->title, row->itemPrice})
        if (label) label->alignment = rtl ? engine::TextAnchor::MiddleRight : engine::TextAnchor::MiddleLeft;
    LocalizedLabel::UseTextFont(row->title);
    LocalizedLabel::UseTextFont(row->itemPrice);
    if (asset.metaData) {
        row->SetTitle(dialogs::Clipped(asset.metaData->title.value_or(""), MAX_TITLE) + " ");
        row->SetPrice(dialogs::Clipped(asset.metaData->name.value_or(""), MAX_ARTIST));
    }
    // An entry without a number or an artist cannot be unlocked or played: it only shows.
    if (!Actionable(asset)) return;
    const MetaData& meta = *asset.metaData;
    const std::string& artist = *meta.name;
    const bool unlocked = UnlockedOrAdd(artist);
    const bool priced = meta.valueCurrency >= 0;   // a negative price is offered to nobody
    if (unlocked) {
        row->UnLock();
        row->JustText([] {}, false);
    } else {
        switch (meta.currency) {
            case 1: row->JustText([] {}, false); break;
            case 2:
            case 5:
                if (priced) row->CoinsCurrency(meta.valueCurrency);
                break;
            case 3:
                if (priced) row->DiamondValue(meta.valueCurrency);
                break;
            case 4: row->VideoCurrency(); break;
            default: break;
        }
    }
    if (row->itemImage && (unlocked || meta.currency == 1)) row->itemImage->color = Palette::ACCENT;
    row->SetOnClickListenerCoins([this, row, entry] { PayWithCoins(*row, entry); });
    row->SetOnClickListenerVideo([this, row, entry] { UnlockByVideo(*row, entry); });
    row->SetOnClickListenerDiamond([this, row, entry] { PayWithDiamonds(*row, entry); });
    row->SetOnClickListenerJustText([this, entry] { Play(entry); });
}

void Main::Pay(MusicListItem& row, int entry, bool withDiamonds) {
    SharedResources::Audio::PlayTabButtonSound();
    const Asset* asset = EntryOf(row, entry);
    if (!asset || !Actionable(*asset) || asset->metaData->valueCurrency < 0) return;
    int& balance = withDiamonds ? SharedData::Diamond : SharedData::Coins;
    std::int64_t remaining = static_cast<std::int64_t>(balance) - asset->metaData->valueCurrency;
    if (remaining < 0) {
        OpenStore();
        return;
    }
    const int old = balance;
    balance = static_cast<int>(remaining);
    if (withDiamonds) {
        AccountManager::SetDiamonds(balance);
        CountUp(BottomNavEventManager::diamondTxt, old, balance);
        row.DiamondValueUnActive();
    } else {
        AccountManager::SetCoins(balance);
        CountUp(BottomNavEventManager::coinsTxt, old, balance);
        row.CoinsCurrencyUnActive();
    }
    row.UnLock();
    SetUnlocked(*asset->metaData->name);
    ChangeIcon(row, *asset, entry);
    RefreshRows();
}

void Main::PayWithCoins(MusicListItem& row, int entry) { Pay(row, entry, false); }

void Main::PayWithDiamonds(MusicListItem& row, int entry) { Pay(row, entry, true); }

// The unlock list keeps its members in order in a plain vector; the menu looks them up by name
// through an index, so a fill costs the same with ten songs as with ten thousand.
void Main::IndexUnlockList() {
    _unlockIndex.clear();
    _unlockIndex.reserve(SharedData::UnlockList.size());
    for (size_t i = 0; i < SharedData::UnlockList.size(); ++i)
        _unlockIndex.emplace((SharedData::UnlockList.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
}

bool Main::UnlockedOrAdd(const std::string& artist) {
    auto member = [](size_t i) { return SharedData::UnlockList.begin() + static_cast<std::ptrdiff_t>(i); };
    auto slot = _unlockIndex.find(artist);
    // Someone else may have replaced the list (a catalog refresh): then the index is built anew.
    if (slot != _unlockIndex.end() && (slot->second >= SharedData::UnlockList.size() || member(slot->second)->first != artist)) {
        IndexUnlockList();
        slot = _unlockIndex.find(artist);
    } else if (slot == _unlockIndex.end() && _unlockIndex.size() != SharedData::UnlockList.size()) {
        IndexUnlockList();
        slot = _unlockIndex.find(artist);
    }
    if (slot == _unlockIndex.end()) {
        AppendLocked(artist);
        AccountManager::SaveUnlockList();
        return false;
    }
    return member(slot->second)->second;
}

void Main::AppendLocked(const std::string& artist) {
    _unlockIndex.emplace(artist, SharedData::UnlockList.size());
    SharedData::UnlockList.push_back({artist, false});
}

// Songs share their unlock with every song of the same artist: the rows on screen are filled
// again, so those show the play button at once.
void Main::RefreshRows() {
    if (!_view.musicList || !_view.musicList->items()) return;
    for (ListItemBase* item : *_view.musicList->items()) HandleOnItemLoadedHandlerMusic(*item);
}

void Main::UnlockByVideo(MusicListItem& row, int entry) {
    SharedResources::Audio::PlayTabButtonSound();
    const Asset* asset = EntryOf(row, entry);
    if (!asset || !Actionable(*asset)) return;
    const std::string artist = *asset->metaData->name;
    // The video ends later: by then the player may have scrolled the row to another song, or
    // left the menu. The unlock is stored either way; the row changes only if it still shows it.
    std::weak_ptr<bool> alive = _alive;
    MusicListItem* rowPtr = &row;
    menus::PrepareVideoAd(
        [this, alive, rowPtr, entry, artist] {
            menus::DismissBusyDialog();
            SetUnlocked(artist);
            if (alive.expired()) return;
            if (const Asset* shown = EntryOf(*rowPtr, entry)) {
                rowPtr->UnLock();
                rowPtr->VideoCurrencyUnActive();
                ChangeIcon(*rowPtr, *shown, entry);
            }
            RefreshRows();
        },
        [] { menus::DismissBusyDialog(); }, [] { menus::DismissBusyDialog(); });
}

void Main::Play(int entry) {
    SharedResources::Audio::PlayTabButtonSound();
    if (entry < 0 || entry >= static_cast<int>(SharedData::AssetsCatalog.size())) return;
    const Asset& asset = SharedData::AssetsCatalog[static_cast<size_t>(entry)];
    if (!Actionable(asset)) return;
    SetUnlocked(*asset.metaData->name);
    if (asset.type != "Music") return;
    HandOver(asset, entry);
    SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
}

bool Main::TakeBack() {
    SharedResources::AskToQuit();
    return false;
}

void Main::ChangeIcon(MusicListItem& musicListItem, const Asset& assetCatalog, int numberList) {
    if (musicListItem.itemImage) musicListItem.itemImage->color = Palette::ACCENT;
    Asset asset = assetCatalog;
    musicListItem.JustText(
        [asset, numberList] {
            if (asset.type != "Music") return;
            SharedResources::Audio::PlayTabButtonSound();
            HandOver(asset, numberList);
            SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
        },
        false);
}

void Main::HandOver(const Asset& asset, int numberIndex) { SharedData::ChooseSong(asset, numberIndex); }

} // namespace tessaly
