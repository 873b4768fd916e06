#include "game/gameplay/AutoPlayer.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/core/Time.h"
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

void AutoPlayer::Poll() {
    // Taps made last frame end now.
    for (const auto& r : _releases) {
        Input::PointerUp(r.finger, r.position);
        GiveBack(r.finger);
    }
    _releases.clear();

    GamePage* page = GamePage::Current();
    if (!page) {
        for (const auto& h : _holds) Input::PointerCancel(h.finger);
        _holds.clear();
        _pressed.clear();
        return;
    }
    const float judgeY = page->playHeight() * JUDGE_LINE;

    // The start button (also when it comes back as the continue button).
    if (page->startGame && page->startGame->node()->activeInHierarchy() && !page->unplayable() &&
        engine::Time::frameCount > _startPressedFrame + 2) {
        Vec2 at = page->startGame->node()->rect.WorldRect().Center();
        int f = TakeFinger();
        Input::PointerDown(f, at);
        _releases.push_back({f, at});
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
            Vec2 at = record && record->go ? PointOn(r) : Vec2{0, 0};
            Input::PointerUp(it->finger, at);
            GiveBack(it->finger);
            it = _holds.erase(it);
            continue;
        }
        Input::PointerMove(it->finger, PointOn(r));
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
        Vec2 at = PointOn(r);
        Input::PointerDown(f, at);
        if (record->haveProgress) _holds.push_back({record, f});
        else _releases.push_back({f, at});
    }
}

} // namespace tessaly
