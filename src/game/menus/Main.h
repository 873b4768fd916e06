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
class SongPreview;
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
    // What the row of catalog entry `entry` says of the song: its best run under the artist
    // ("Best 42 · 2/3 stars · 0/3 crowns"), and once it was prepared, its length and difficulty
    // after the artist ("2:31 · medium"); empty when nothing is known yet.
    static std::string RecordText(int entry);
    static std::string ShapeText(int entry);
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

    // The rows' entrance: each slides in from the side its text starts on, one after another.
    void SlideRowsIn();

    // Fills every row on screen again (an unlock may concern several songs of one artist).
    void RefreshRows();

    // The round icon of the row showing catalog entry `entry`: starts or stops its preview.
    void Preview(int entry);
    SongPreview* songPreview() const { return _preview.get(); }
    void OnDestroy() override;

    // The back key on this page: asks whether to quit.
    static bool TakeBack();

private:
    void ShowRecord(MusicListItem& row, int entry, const std::string& artist);
    MainMenuView _view;
    void Pay(MusicListItem& row, int entry, bool withDiamonds);
    void IndexUnlockList();
    // The unlock state of `artist`; a name new to the list goes in locked and is stored.
    bool UnlockedOrAdd(const std::string& artist);
    // Adds `artist` to the unlock list as locked (not stored yet).
    void AppendLocked(const std::string& artist);
    // Stores the unlock list when the list's opening added songs to it that are not stored yet.
    void StoreUnlockListIfAdded();
    // The catalog entry a row shows now, or null when the row has moved on or the catalog
    // changed under it.
    const Asset* EntryOf(const MusicListItem& row, int entry) const;
    std::vector<int> _songOrder;
    // Position of each song name in SharedData::UnlockList.
    std::unordered_map<std::string, size_t> _unlockIndex;
    bool _unlockListToStore = false;   // songs the opening added wait for the next frame's store
    // Lives as long as this controller; a video's late reward checks it before touching a row.
    std::shared_ptr<bool> _alive;
    // Made anew by each Start, so a copied menu gets a booth of its own.
    std::shared_ptr<SongPreview> _preview;
};

} // namespace tessaly
