#include "engine/input/Input.h"

#include <algorithm>

namespace engine {

Input::Finger& Input::FingerFor(int id) {
    for (auto& f : _fingers)
        if (f.id == id) return f;
    Finger f;
    f.id = id;
    _fingers.push_back(f);
    return _fingers.back();
}

void Input::PointerDown(int fingerId, Vec2 position) {
    Finger& f = FingerFor(fingerId);
    if (f.down && !f.ended) return;   // already held
    f.position = position;
    f.lastReported = position;
    f.down = true;
    f.began = true;
    f.ended = false;
    f.canceled = false;
    f.reportedBegan = false;
}

void Input::PointerMove(int fingerId, Vec2 position) {
    for (auto& f : _fingers)
        if (f.id == fingerId && f.down) f.position = position;
}

void Input::PointerUp(int fingerId, Vec2 position) {
    for (auto& f : _fingers)
        if (f.id == fingerId && f.down) {
            f.position = position;
            f.down = false;
            f.ended = true;
        }
}

void Input::PointerCancel(int fingerId) {
    for (auto& f : _fingers)
        if (f.id == fingerId && (f.down || f.began)) {
            f.down = false;
            f.ended = true;
            f.canceled = true;
        }
}

void Input::PressBack() { _backQueued = true; }

void Input::Scroll(Vec2 position, Vec2 notches) {
    _wheelQueued.position = position;
    _wheelQueued.delta += notches;
}

void Input::AddSource(InputSource* source) {
    if (std::find(_sources.begin(), _sources.end(), source) == _sources.end()) _sources.push_back(source);
}

void Input::RemoveSource(InputSource* source) { std::erase(_sources, source); }

void Input::BeginFrame() {
    for (size_t i = 0; i < _sources.size(); ++i) _sources[i]->Poll();

    _touches.clear();
    for (auto& f : _fingers) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        if (f.began) {
            // A finger that went down and up within one frame still begins first.
            t.phase = TouchPhase::Began;
            f.began = false;
            f.reportedBegan = true;
        } else if (f.ended) {
            t.phase = f.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
            t.deltaPosition = f.position - f.lastReported;
            f.reportedBegan = false;   // marks the finger as finished
            f.id = -1;
        } else if (f.down) {
            t.deltaPosition = f.position - f.lastReported;
            t.phase = (t.deltaPosition == Vec2{0, 0}) ? TouchPhase::Stationary : TouchPhase::Moved;
        } else {
            continue;
        }
        f.lastReported = f.position;
        _touches.push_back(t);
    }
    std::erase_if(_fingers, [](const Finger& f) { return f.id == -1; });

    _backPressed = _backQueued;
    _backQueued = false;
    _wheel = _wheelQueued;
    _wheelQueued = {};
}

void Input::Reset() {
    _touches.clear();
    _fingers.clear();
    _sources.clear();
    _backPressed = false;
    _backQueued = false;
    _wheel = {};
    _wheelQueued = {};
}

} // namespace engine
