#include "game/menus/Main.h"

#include <algorithm>
#include <memory>

#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/MenuSeams.h"
#include "game/menus/MusicListItem.h"
#include "game/menus/RecyclingList.h"
#include "game/menus/SongPreview.h"
#include "game/menus/Wallet.h"
#include "game/net/APIs.h"
#include "game/net/Asset.h"
#include "game/net/JsonHelper.h"
#include "game/shell/BaseDialog.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/Palette.h"
#include "game/shell/SharedResources.h"
#include "game/shell/UtilitiesLerp.h"
#include "protocol/SongName.h"
#include "game/state/Balance.h"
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
// The rows' entrance when the list opens.
constexpr float ROW_SLIDE = 320;
constexpr float ROW_SLIDE_SECONDS = 0.35f;
constexpr float ROW_STAGGER_SECONDS = 0.05f;

// The number in a catalog name: its digits without leading zeros (a view into the name); nullopt
// when the name is not a decimal number.
std::optional<std::string_view> Decimal(const std::optional<std::string>& name) {
    if (!name || name->empty()) return std::nullopt;
    for (char c : *name)
        if (c < '0' || c > '9') return std::nullopt;
    const std::string_view digits(*name);
    const size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

bool Actionable(const Asset& asset) {
    // The number is needed for a song to count as a real entry, and the artist name is the key of
    // the unlock list, so without both there is nothing to unlock or play.
    return Decimal(asset.name) && asset.metaData && asset.metaData->name && !asset.metaData->name->empty();
}

void SetUnlocked(const std::string& artist) {
    // Unlocks are kept per artist, not per song, so this opens every song with the same artist
    // name. The list is stored at once.
    SharedData::UnlockList[artist] = true;
    AccountManager::SaveUnlockList();
}

void CountUp(engine::Label* label, int from, int to) {
    BottomNavEventManager* bar = BottomNavEventManager::bottomNavEventManager;
    // The routine runs on the top bar, which survives scene loads, so the count can go on after
    // the menu has been left. Without a bar the label is not animated; the balance itself has been
    // changed by the caller.
    if (bar && label) bar->StartRoutine(Utilities::Lerp::LerpTextValue(label, from, to, false));
}

void OpenStore() {
    if (BottomNavEventManager::bottomNavEventManager) BottomNavEventManager::bottomNavEventManager->StoreDialog();
}

std::string Reward(int coefficient, int per) {
    // Widened before multiplying, so a large coefficient cannot overflow int. A coefficient of 3
    // at 100 each gives 300.
    return L::GetLocalizedNumber(std::to_string(static_cast<long long>(coefficient) * per));
}
} // namespace

std::vector<int> Main::SongOrder(const std::vector<Asset>& catalog) {
    std::vector<int> order(catalog.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::vector<std::optional<std::string_view>> numbers(catalog.size());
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
    _preview = std::make_shared<SongPreview>(*this);
    _preview->onEnd = [this] { RefreshRows(); };
    APIs::RefreshCountryCode();
    StartRoutine(GetMusicList());
    menus::InitAdProviders();
    if (!SharedData::OpenDialogLevelUp) return;
    SharedData::OpenDialogLevelUp = false;
    // In the language's digits, as the bar's own start writes it: the label never changes script.
    if (auto* bar = BottomNavEventManager::bottomNavEventManager; bar && bar->view().lvlTxt)
        bar->view().lvlTxt->SetText(LocalizationManager::GetLocalizedNumber(SharedData::Level));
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
    SharedData::Coins = AddToBalance(SharedData::Coins, static_cast<std::int64_t>(coefficient) * 100);
    AccountManager::SetCoins(SharedData::Coins);
    SharedData::Diamond = AddToBalance(SharedData::Diamond, static_cast<std::int64_t>(coefficient) * 5);
    AccountManager::SetDiamonds(SharedData::Diamond);
    CountUp(Wallet::Labels().coins, oldCoins, SharedData::Coins);
    CountUp(Wallet::Labels().diamonds, oldDiamond, SharedData::Diamond);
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
    // the list is stored once: a long catalog then costs no store write while it scrolls. It is
    // stored the frame after the list is first shown, so the player waits for none of it; a song
    // a crash keeps out of the store is only added again, locked, the next time.
    IndexUnlockList();
    // Room for every song of the catalog (the new ones are among them), made once.
    const size_t room = std::max(SharedData::UnlockList.size(), _songOrder.size());
    _unlockIndex.reserve(room);
    SharedData::UnlockList.reserve(room);
    bool added = false;
    for (int entry : _songOrder) {
        const Asset& asset = SharedData::AssetsCatalog[static_cast<size_t>(entry)];
        if (Actionable(asset) && _unlockIndex.find(*asset.metaData->name) == _unlockIndex.end()) {
            AppendLocked(*asset.metaData->name);
            added = true;
        }
    }
    _unlockListToStore = _unlockListToStore || added;
    _view.musicList->onItemLoaded = [this](ListItemBase& item) { HandleOnItemLoadedHandlerMusic(item); };
    _view.musicList->Create(static_cast<int>(_songOrder.size()), *_view._listItemMusic);
    SlideRowsIn();
    co_await engine::NextFrame{};
    StoreUnlockListIfAdded();
}

void Main::StoreUnlockListIfAdded() {
    if (!_unlockListToStore) return;
    _unlockListToStore = false;
    AccountManager::SaveUnlockList();
}

void Main::SlideRowsIn() {
    if (!_view.musicList || !_view.musicList->items()) return;
    // From the side a line of text starts on, one row after another down the screen.
    const float from = SharedData::UserData::Language == "FA" ? -ROW_SLIDE : ROW_SLIDE;
    const int visible = std::max(1, _view.musicList->itemsVisible());
    for (ListItemBase* item : *_view.musicList->items()) {
        engine::Node* row = item->node();
        auto* animator = row->GetComponent<engine::Animator>();
        if (!animator) animator = row->AddComponent<engine::Animator>();
        const int place = std::clamp(item->Index(), 0, visible);
        animator->SetController(engine::AnimationController::Slide({from, 0}, ROW_SLIDE_SECONDS, ROW_STAGGER_SECONDS * place));
    }
}

// Gives the catalog entry if the row still shows it, else null. If a click was set up for entry 7
// but the row has since been reused for entry 12, the comparison fails and the caller does
// nothing. The second range check covers a catalog that has become shorter since the order was
// made.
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
    ShowRecord(*row, entry, asset.metaData ? dialogs::Clipped(asset.metaData->name.value_or(""), MAX_ARTIST) : "");
    row->SetOnClickListenerPreview([this, entry] { Preview(entry); });
    // A name that is no song number names no file: the row's play button leads to the
    // preparation screen, which says "Error" for it and forms no path, so the row is never a
    // dead one. Nothing is unlocked or paid for it.
    if (!IsSongName(asset.name.value_or(""))) {
        row->JustText([] {}, false);
        row->SetOnClickListenerJustText([entry] {
            SharedResources::Audio::PlayTabButtonSound();
            if (entry < 0 || entry >= static_cast<int>(SharedData::AssetsCatalog.size())) return;
            HandOver(SharedData::AssetsCatalog[static_cast<size_t>(entry)], entry);
            SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
        });
        return;
    }
    // An entry without an artist cannot be unlocked or played: it only shows.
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
    if (row->itemImage && _preview && _preview->entry() == entry) row->itemImage->color = Palette::GOLD;
    row->SetOnClickListenerCoins([this, row, entry] { PayWithCoins(*row, entry); });
    row->SetOnClickListenerVideo([this, row, entry] { UnlockByVideo(*row, entry); });
    row->SetOnClickListenerDiamond([this, row, entry] { PayWithDiamonds(*row, entry); });
    row->SetOnClickListenerJustText([this, entry] { Play(entry); });
}

std::string Main::RecordText(int entry) {
    const int best = AccountManager::GetBestScore(entry);
    if (best <= 0) return "";
    auto number = [](int n) { return LocalizationManager::GetLocalizedNumber(n); };
    std::string text = LocalizationManager::GetLocalizedValue("SongRecord");
    const std::string values[] = {number(best), number(AccountManager::GetBestStars(entry)),
                                  number(AccountManager::GetBestCrowns(entry))};
    for (size_t i = 0; i < std::size(values); ++i) {
        const std::string mark = "$" + std::to_string(i);
        if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), values[i]);
    }
    return text;
}

std::string Main::ShapeText(int entry) {
    const int seconds = AccountManager::GetSongSeconds(entry);
    if (seconds <= 0) return "";
    auto number = [](int n) { return LocalizationManager::GetLocalizedNumber(n); };
    const int tenths = AccountManager::GetSongDensity(entry);
    const char* mark = tenths < 20 ? "SongEasy" : tenths < 35 ? "SongMedium" : "SongHard";
    const int s = seconds % 60;
    // The Persian digits have a round zero: a middle dot between numbers would read as one.
    return number(seconds / 60) + ":" + (s < 10 ? number(0) : "") + number(s) +
           LocalizationManager::GetLocalizedValue("SongRecordJoin") + LocalizationManager::GetLocalizedValue(mark);
}

void Main::ShowRecord(MusicListItem& row, int entry, const std::string& artist) {
    if (const std::string shape = ShapeText(entry); !shape.empty() && row.itemPrice)
        row.SetPrice(artist + LocalizationManager::GetLocalizedValue("SongRecordJoin") + shape);
    if (!row.itemDesc) return;
    const std::string text = RecordText(entry);
    row.itemDesc->SetText(text);
    LocalizedLabel::UseTextFont(row.itemDesc);
    row.itemDesc->alignment = SharedData::UserData::Language == "FA" ? engine::TextAnchor::MiddleRight
                                                                     : engine::TextAnchor::MiddleLeft;
    row.itemDesc->node()->SetActive(!text.empty());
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
        CountUp(Wallet::Labels().diamonds, old, balance);
        row.DiamondValueUnActive();
    } else {
        AccountManager::SetCoins(balance);
        CountUp(Wallet::Labels().coins, old, balance);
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
    // A position is trusted only after a check that it lies inside the list and still holds this
    // artist. If the index says 4 but the list now has three members, it is rebuilt and searched
    // again. A missing artist also causes a rebuild when index and list differ in size.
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
        // Stored right away, as this path is reached while a row is being filled and no caller
        // saves afterwards.
        AccountManager::SaveUnlockList();
        return false;
    }
    return member(slot->second)->second;
}

void Main::AppendLocked(const std::string& artist) {
    // The size before the push is the position that the new member will take, so the index must be
    // updated first. Nothing is stored here; both callers save, and GetMusicList does so once for
    // a whole batch.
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
    // Copied, because the catalog entry may be gone by the time the video ends.
    const std::string artist = *asset->metaData->name;
    // The video ends later: by then the player may have scrolled the row to another song, or
    // left the menu. The unlock is stored either way; the row changes only if it still shows it.
    std::weak_ptr<bool> alive = _alive;
    MusicListItem* rowPtr = &row;
    menus::PrepareVideoAd(
        [this, alive, rowPtr, entry, artist] {
            menus::DismissBusyDialog();
            SetUnlocked(artist);
            // Past this point `this` and the row are used, and both may have been destroyed with
            // the menu. The unlock above needs neither, so it comes first.
            if (alive.expired()) return;
            // Checked again after the video: a row that was reused for another song must not get
            // this song's play button.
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
    // Playing also records the unlock, so a song that needed no payment is stored as unlocked from
    // its first play. This happens before the type check and so applies to entries of other types
    // too.
    SetUnlocked(*asset.metaData->name);
    if (asset.type != "Music") return;
    // The choice is put into shared state before the page changes, so that it is there when the
    // waiting scene opens.
    HandOver(asset, entry);
    SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
}

void Main::Preview(int entry) {
    if (!_preview || entry < 0 || entry >= static_cast<int>(SharedData::AssetsCatalog.size())) return;
    const Asset& asset = SharedData::AssetsCatalog[static_cast<size_t>(entry)];
    if (_preview->Toggle(entry, asset.name.value_or("")) == SongPreview::Outcome::NoAudio)
        menus::ShowToast(*this, L::GetLocalizedValue("PreviewNotYet"), 2);
    RefreshRows();
}

void Main::OnDestroy() {
    StoreUnlockListIfAdded();
    if (_preview) _preview->Stop();
    _preview.reset();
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
