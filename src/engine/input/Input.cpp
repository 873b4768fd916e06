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
void Input::LoseFocus() { _focusLostQueued = true; }

void Input::Scroll(Vec2 position, Vec2 notches) {
    _wheelQueued.position = position;
    _wheelQueued.delta += notches;
}

bool Input::keyHeld(const std::string& key) {
    return std::find(_heldKeys.begin(), _heldKeys.end(), key) != _heldKeys.end();
}

void Input::KeyDown(const std::string& key, bool repeat) {
    if (repeat || key.empty() || keyHeld(key)) return;
    _heldKeys.push_back(key);
    _keyChangesQueued.push_back({key, true});
    // A listener may remove itself (or another) while told: walk a copy.
    const std::vector<KeyListener*> listeners = _keyListeners;
    for (KeyListener* l : listeners) l->OnKey(key, true);
}

void Input::KeyUp(const std::string& key) {
    auto it = std::find(_heldKeys.begin(), _heldKeys.end(), key);
    if (it == _heldKeys.end()) return;
    _heldKeys.erase(it);
    _keyChangesQueued.push_back({key, false});
    const std::vector<KeyListener*> listeners = _keyListeners;
    for (KeyListener* l : listeners) l->OnKey(key, false);
}

void Input::Feed(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::Down: PointerDown(e.finger, e.position); break;
        case InputEvent::Kind::Move: PointerMove(e.finger, e.position); break;
        case InputEvent::Kind::Up: PointerUp(e.finger, e.position); break;
        case InputEvent::Kind::Cancel: PointerCancel(e.finger); break;
        case InputEvent::Kind::Back: PressBack(); break;
        case InputEvent::Kind::FocusLost: LoseFocus(); break;
        case InputEvent::Kind::KeyDown: KeyDown(e.key); break;
        case InputEvent::Kind::KeyUp: KeyUp(e.key); break;
        case InputEvent::Kind::Wheel: Scroll(e.position, e.notches); break;
    }
}

void Input::AddKeyListener(KeyListener* listener) {
    if (std::find(_keyListeners.begin(), _keyListeners.end(), listener) == _keyListeners.end())
        _keyListeners.push_back(listener);
}

void Input::RemoveKeyListener(KeyListener* listener) { std::erase(_keyListeners, listener); }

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
    _focusLost = _focusLostQueued;
    _focusLostQueued = false;
    _wheel = _wheelQueued;
    _wheelQueued = {};
    _keyChanges = std::move(_keyChangesQueued);
    _keyChangesQueued.clear();
}

void Input::Reset() {
    _touches.clear();
    _fingers.clear();
    _sources.clear();
    _backPressed = false;
    _backQueued = false;
    _focusLost = false;
    _focusLostQueued = false;
    _wheel = {};
    _wheelQueued = {};
    _heldKeys.clear();
    _keyChanges.clear();
    _keyChangesQueued.clear();
    _keyListeners.clear();
}

} // namespace engine
