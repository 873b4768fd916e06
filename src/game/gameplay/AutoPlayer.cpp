#include "game/gameplay/AutoPlayer.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/routine/Time.h"
#include "engine/ui/Button.h"
#include "game/gameplay/ButtonClass.h"
#include "game/gameplay/GamePage.h"

namespace tessaly {

using engine::Input;
using engine::Vec2;

AutoPlayer::AutoPlayer() { Input::AddSource(this); }
AutoPlayer::~AutoPlayer() { Input::RemoveSource(this); }

int AutoPlayer::TakeFinger() {
    if (!_freeFingers.empty()) {
        int f = _freeFingers.back();
        _freeFingers.pop_back();
        return f;
    }
    return _nextFinger++;
}

void AutoPlayer::GiveBack(int finger) { _freeFingers.push_back(finger); }

bool AutoPlayer::AlreadyPressed(const std::shared_ptr<ButtonClass>& record) {
    std::erase_if(_pressed, [](const std::weak_ptr<ButtonClass>& w) { return w.expired(); });
    for (const auto& w : _pressed)
        if (w.lock() == record) return true;
    return false;
}

namespace {
// A point on the visible part of the tile, just above its lower edge.
Vec2 PointOn(const engine::Rect& r) {
    float y = std::max(r.min.y, 0.0f) + 24.0f;
    y = std::min(y, r.max.y - 1.0f);
    return {r.Center().x, y};
}
} // namespace

// Tiles of one lane overlap when their notes lie closer than a fifth of the travel time, and a
// touch counts on every tile under it: a finger on the overlap would score the lower tile again.
// So the point is taken from the lowest stretch of the tile that no other tile covers.
std::optional<Vec2> AutoPlayer::FreePointOn(const GamePage& page, const ButtonClass& record) {
    const engine::Rect r = record.go->rect.WorldRect();
    const float x = r.Center().x;
    std::vector<std::pair<float, float>> covers;
    for (const auto& other : page.tiles()) {
        if (other.get() == &record || !other->go || !other->go->activeInHierarchy()) continue;
        const engine::Rect o = other->go->rect.WorldRect();
        if (x >= o.min.x && x <= o.max.x) covers.emplace_back(o.min.y, o.max.y);
    }
    std::sort(covers.begin(), covers.end());
    float low = std::max(r.min.y, 0.0f);
    const float high = std::min(r.max.y, page.playHeight());
    auto pointIn = [&](float from, float to) -> std::optional<Vec2> {
        if (to - from <= MIN_FREE) return std::nullopt;
        return Vec2{x, from + std::min(MARGIN, (to - from) / 2)};
    };
    for (const auto& [min, max] : covers) {
        if (min >= high) break;
        if (auto p = pointIn(low, min)) return p;
        low = std::max(low, max);
    }
    return pointIn(low, high);
}

Vec2 AutoPlayer::TouchPointOn(const GamePage& page, const ButtonClass& record) {
    if (auto free = FreePointOn(page, record)) return *free;
    return PointOn(record.go->rect.WorldRect());
}

void AutoPlayer::Poll() {
    GamePage* page = GamePage::Current();

    // Taps made last frame end now, on their tile where it has moved to, so that the lift lands
    // on no other tile.
    for (const auto& r : _releases) {
        Vec2 at = r.position;
        auto record = r.record.lock();
        if (page && record && record->go && record->go->activeInHierarchy()) at = TouchPointOn(*page, *record);
        Input::PointerUp(r.finger, at);
        GiveBack(r.finger);
    }
    _releases.clear();

    if (!page) {
        for (const auto& h : _holds) Input::PointerCancel(h.finger);
        _holds.clear();
        _pressed.clear();
        return;
    }
    const float judgeY = page->playHeight() * JUDGE_LINE;

    // The start button (also when it comes back as the continue button).
    if (page->view().startGame && page->view().startGame->node()->activeInHierarchy() && !page->unplayable() &&
        engine::Time::frameCount > _startPressedFrame + 2) {
        Vec2 at = page->view().startGame->node()->rect.WorldRect().Center();
        int f = TakeFinger();
        Input::PointerDown(f, at);
        _releases.push_back({f, at, {}});
        _startPressedFrame = engine::Time::frameCount;
    }

    // Holds follow their tile until its upper end has passed the judge line.
    for (auto it = _holds.begin(); it != _holds.end();) {
        auto record = it->record.lock();
        engine::Rect r{};
        bool done = !record || !record->go || !record->go->activeInHierarchy();
        if (!done) {
            r = record->go->rect.WorldRect();
            done = r.max.y <= judgeY;
        }
        if (done) {
            Vec2 at = record && record->go ? TouchPointOn(*page, *record) : Vec2{0, 0};
            Input::PointerUp(it->finger, at);
            GiveBack(it->finger);
            it = _holds.erase(it);
            continue;
        }
        Input::PointerMove(it->finger, TouchPointOn(*page, *record));
        ++it;
    }

    // New tiles at the judge line.
    if (page->lost()) return;
    for (const auto& record : page->tiles()) {
        if (!record->go || record->clicked) continue;
        engine::Rect r = record->go->rect.WorldRect();
        if (r.min.y > judgeY || r.max.y <= 0) continue;
        if (AlreadyPressed(record)) continue;
        _pressed.push_back(record);
        int f = TakeFinger();
        Vec2 at = TouchPointOn(*page, *record);
        Input::PointerDown(f, at);
        if (record->haveProgress) _holds.push_back({record, f});
        else _releases.push_back({f, at, record});
    }
}

} // namespace tessaly
