#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/routine/Routine.h"
#include "game/menus/MainMenuView.h"

namespace engine {
class Button;
class Label;
class Node;
}

namespace tessaly {

namespace AddComponent {
class List;
}
class ListItemBase;
class MusicListItem;
struct Asset;

// The main menu's controller: the song list with its unlocks, play, and the level-up dialog that
// pays a pending level-up reward.
//
// Song order: the list shows the songs by the number in their catalog name ("1", "2", ...),
// whatever the catalog's order; entries without a decimal name follow in catalog order. A row
// shows the catalog entry at songOrder()[row index], so the order holds however the rows are
// recycled; the catalog position (NumberIndex, the key of the best score) goes to the song
// preparation screen.
class Main : public engine::Cloneable<Main, engine::Behaviour> {
public:
    // The scene's parts, as its builder made them, held for the page's life.
    void SetView(MainMenuView view) { _view = std::move(view); }
    const MainMenuView& view() const { return _view; }

    // The main menu's start: country refresh, the song list, the ad providers, the level-up dialog.
    void Start() override;
    void CollectButton();
    engine::Routine GetMusicList();
    void HandleOnItemLoadedHandlerMusic(ListItemBase& item);
    void ChangeIcon(MusicListItem& musicListItem, const Asset& assetCatalog, int numberList);

    // The row clicks, for the row at list position `row` showing catalog position `entry`.
    void PayWithCoins(MusicListItem& row, int entry);
    void PayWithDiamonds(MusicListItem& row, int entry);
    void UnlockByVideo(MusicListItem& row, int entry);
    void Play(int entry);

    // Catalog positions in display order.
    const std::vector<int>& songOrder() const { return _songOrder; }
    static std::vector<int> SongOrder(const std::vector<Asset>& catalog);

    // The preparation screen's inputs from a catalog entry.
    static void HandOver(const Asset& asset, int numberIndex);

    // Fills every row on screen again (an unlock may concern several songs of one artist).
    void RefreshRows();

    // The back key on this page: asks whether to quit.
    static bool TakeBack();

private:
    MainMenuView _view;
    void Pay(MusicListItem& row, int entry, bool withDiamonds);
    void IndexUnlockList();
    // The unlock state of `artist`; a name new to the list goes in locked and is stored.
    bool UnlockedOrAdd(const std::string& artist);
    // Adds `artist` to the unlock list as locked (not stored yet).
    void AppendLocked(const std::string& artist);
    // The catalog entry a row shows now, or null when the row has moved on or the catalog
    // changed under it.
    const Asset* EntryOf(const MusicListItem& row, int entry) const;
    std::vector<int> _songOrder;
    // Position of each song name in SharedData::UnlockList.
    std::unordered_map<std::string, size_t> _unlockIndex;
    // Lives as long as this controller; a video's late reward checks it before touching a row.
    std::shared_ptr<bool> _alive;
};

} // namespace tessaly
