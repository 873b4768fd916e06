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
    _next.push_back({fingerId, position, phase, false});
}

void HeadlessHost::Tap(Vec2 position, int fingerId) {
    _next.push_back({fingerId, position, TouchPhase::Began, false});
    _later.push_back({fingerId, position, TouchPhase::Ended, false});
}

void HeadlessHost::PressBack() { _next.push_back({0, {}, TouchPhase::Began, true}); }

void HeadlessHost::Poll() {
    for (auto& e : _next) {
        if (e.back) {
            Input::PressBack();
            continue;
        }
        switch (e.phase) {
            case TouchPhase::Began: Input::PointerDown(e.fingerId, e.position); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: Input::PointerMove(e.fingerId, e.position); break;
            case TouchPhase::Ended: Input::PointerUp(e.fingerId, e.position); break;
            case TouchPhase::Canceled: Input::PointerCancel(e.fingerId); break;
        }
    }
    _next = std::move(_later);
    _later.clear();
}

} // namespace engine
