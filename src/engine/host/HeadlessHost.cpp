#include "engine/host/HeadlessHost.h"

#include "engine/host/Engine.h"
#include "engine/platform/Log.h"
#include "engine/routine/Time.h"
#include "engine/routine/Workers.h"

namespace engine {

HeadlessHost::HeadlessHost(int fps) : _fps(fps > 0 ? fps : 60) {
    Time::targetFrameRate = _fps;
    Input::AddSource(this);
}

HeadlessHost::~HeadlessHost() { Input::RemoveSource(this); }

void HeadlessHost::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        if (!Workers::WaitUntilIdle(std::chrono::milliseconds(WORK_WAIT_LIMIT_MS)))
            Log::Warning("headless: background work still running after " +
                         std::to_string(WORK_WAIT_LIMIT_MS / 1000) + " s; the frame goes on without it");
        Engine::Frame(frameSeconds());
    }
}

void HeadlessHost::Touch(int fingerId, Vec2 position, TouchPhase phase) {
    using Kind = InputEvent::Kind;
    Kind kind = Kind::Down;
    switch (phase) {
        case TouchPhase::Began: kind = Kind::Down; break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: kind = Kind::Move; break;
        case TouchPhase::Ended: kind = Kind::Up; break;
        case TouchPhase::Canceled: kind = Kind::Cancel; break;
    }
    _next.push_back({{kind, fingerId, position, {}}});
}

void HeadlessHost::Tap(Vec2 position, int fingerId) {
    _next.push_back({{InputEvent::Kind::Down, fingerId, position, {}}});
    _later.push_back({{InputEvent::Kind::Up, fingerId, position, {}}});
}

void HeadlessHost::PressBack() { _next.push_back({{InputEvent::Kind::Back, 0, {}, {}}}); }

void HeadlessHost::LoseFocus() { _next.push_back({{InputEvent::Kind::FocusLost, 0, {}, {}}}); }

void HeadlessHost::Key(const std::string& key, bool down, bool repeat) {
    _next.push_back({{down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, 0, {}, key}, repeat});
}

void HeadlessHost::Poll() {
    for (auto& e : _next) {
        if (e.event.kind == InputEvent::Kind::KeyDown) Input::KeyDown(e.event.key, e.repeat);
        else Input::Feed(e.event);
    }
    _next = std::move(_later);
    _later.clear();
}

} // namespace engine
