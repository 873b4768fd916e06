#include "game/gameplay/LaneKeys.h"

#include "engine/core/Node.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/gameplay/ButtonClass.h"
#include "game/gameplay/GamePage.h"

namespace tessaly {

using engine::Input;
using engine::Vec2;

namespace {

// The lane's lowest tile on screen that no touch has met yet; the lowest tile of all when every
// one there has been touched (a finger on it would count it again, and so does a key).
std::shared_ptr<ButtonClass> LowestTile(const GamePage& page, int lane) {
    std::shared_ptr<ButtonClass> fresh, any;
    float freshY = 0, anyY = 0;
    for (const auto& record : page.tiles()) {
        if (record->column != lane || !record->go || !record->go->activeInHierarchy()) continue;
        const engine::Rect r = record->go->rect.WorldRect();
        if (r.max.y <= 0 || r.min.y >= page.playHeight()) continue;   // not on screen
        if (!any || r.min.y < anyY) {
            any = record;
            anyY = r.min.y;
        }
        if (!record->clicked && (!fresh || r.min.y < freshY)) {
            fresh = record;
            freshY = r.min.y;
        }
    }
    return fresh ? fresh : any;
}

bool OnScreen(const std::shared_ptr<ButtonClass>& record) {
    return record && record->go && record->go->activeInHierarchy();
}

} // namespace

void LaneKeys::Awake() {
    _keys = KeyBindings::Load();
    Input::AddKeyListener(this);
    Input::AddSource(this);
    _listening = true;
}

void LaneKeys::OnDestroy() {
    if (!_listening) return;
    _listening = false;
    Input::RemoveKeyListener(this);
    Input::RemoveSource(this);
    // Keys still held when the page goes: their touches are cancelled, never left down.
    for (int lane = 0; lane < GameRules::LANES; ++lane) Release(lane, true);
}

void LaneKeys::OnKey(const std::string& key, bool down) {
    const int lane = KeyBindings::LaneOf(_keys, key);
    if (lane < 0 || !enabled) return;
    if (!down) {
        Release(lane, false);
        return;
    }
    GamePage* page = GamePage::Current();
    if (!page || _held[lane].down) return;
    Held& held = _held[lane];
    held.down = true;
    held.tile.reset();
    if (auto tile = LowestTile(*page, lane)) {
        held.tile = tile;
        held.at = AutoPlayer::TouchPointOn(*page, *tile);
    } else {
        held.at = {(lane + 0.5f) * page->laneWidth(), page->playHeight() * 0.5f};
    }
    Input::PointerDown(KEY_FINGER + lane, held.at);
    if (lights[lane]) lights[lane]->SetActive(true);
}

void LaneKeys::Release(int lane, bool cancel) {
    Held& held = _held[lane];
    if (!held.down) return;
    held.down = false;
    if (cancel) Input::PointerCancel(KEY_FINGER + lane);
    else Input::PointerUp(KEY_FINGER + lane, held.at);
    held.tile.reset();
    if (lights[lane]) lights[lane]->SetActive(false);
}

void LaneKeys::Poll() {
    // A held key's touch follows its tile down, as a finger on a held tile does.
    GamePage* page = GamePage::Current();
    if (!page) return;
    for (int lane = 0; lane < GameRules::LANES; ++lane) {
        Held& held = _held[lane];
        if (!held.down) continue;
        auto tile = held.tile.lock();
        if (!OnScreen(tile)) continue;
        held.at = AutoPlayer::TouchPointOn(*page, *tile);
        Input::PointerMove(KEY_FINGER + lane, held.at);
    }
}

} // namespace tessaly
