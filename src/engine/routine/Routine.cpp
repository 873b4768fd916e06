#include "engine/routine/Routine.h"

#include <algorithm>
#include <vector>

#include "engine/routine/Time.h"
#include "engine/platform/Log.h"

namespace engine {

struct RoutineState {
    enum class Wait { None, Frame, EndOfFrame, GameTime, RealTime, Worker, Child };

    Routine::Handle handle;
    const Node* owner = nullptr;
    Wait wait = Wait::None;
    double until = 0;            // GameTime / RealTime target, seconds
    long long frame = 0;         // Frame / EndOfFrame: the frame the wait began in
    bool running = false;        // inside resume()
    bool stopRequested = false;
    bool finished = false;
    std::weak_ptr<RoutineState> parent;   // waits for this routine to end
};

namespace {
std::vector<std::shared_ptr<RoutineState>> gRoutines;   // start order

RoutineState& StateOf(Routine::Handle h) { return *h.promise().state; }

std::shared_ptr<RoutineState> Find(RoutineState* raw) {
    for (auto& s : gRoutines)
        if (s.get() == raw) return s;
    return nullptr;
}

void Resume(const std::shared_ptr<RoutineState>& state);

void Finish(const std::shared_ptr<RoutineState>& state) {
    if (state->finished) return;
    state->finished = true;
    if (state->handle) {
        state->handle.destroy();
        state->handle = {};
    }
    std::erase(gRoutines, state);
    auto parent = state->parent.lock();
    if (parent && !parent->finished && parent->wait == RoutineState::Wait::Child) {
        if (parent->running) parent->wait = RoutineState::Wait::None;   // still inside its co_await
        else Resume(parent);
    }
}

void Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->finished || !state->handle) return;
    state->wait = RoutineState::Wait::None;
    state->running = true;
    state->handle.resume();
    state->running = false;
    if (auto& error = state->handle.promise().exception) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Log::Error(std::string("a routine stopped with an error: ") + e.what());
        } catch (...) {
            Log::Error("a routine stopped with an unknown error");
        }
        error = nullptr;
        Finish(state);
        return;
    }
    if (state->handle.done() || state->stopRequested) Finish(state);
}

std::shared_ptr<RoutineState> Launch(Routine::Handle handle, const Node* owner, std::weak_ptr<RoutineState> parent) {
    auto state = std::make_shared<RoutineState>();
    state->handle = handle;
    state->owner = owner;
    state->parent = std::move(parent);
    handle.promise().state = state.get();
    gRoutines.push_back(state);
    Resume(state);   // the first step runs at once
    return state;
}
} // namespace

RoutineHandle StartRoutine(Routine routine, Node* owner) {
    Routine::Handle handle = routine.Release();
    if (!handle) return {};
    return RoutineHandle(Launch(handle, owner, {}));
}

bool Routine::ChildAwaiter::await_suspend(Handle parentHandle) {
    RoutineState& parent = StateOf(parentHandle);
    parent.wait = RoutineState::Wait::Child;
    // The child's first step runs now; when it ends at once, the parent goes on without a pause.
    Launch(child, parent.owner, Find(&parent));
    return parent.wait == RoutineState::Wait::Child;
}

bool RoutineHandle::IsRunning() const {
    auto s = _state.lock();
    return s && !s->finished;
}

void RoutineHandle::Stop() {
    auto s = _state.lock();
    if (!s || s->finished) return;
    if (s->running) {
        s->stopRequested = true;
        return;
    }
    Finish(s);
}

void NextFrame::await_suspend(Routine::Handle h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::Frame;
    s.frame = Time::frameCount;
}

void EndOfFrame::await_suspend(Routine::Handle h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::EndOfFrame;
    s.frame = Time::frameCount;
}

void Seconds::await_suspend(Routine::Handle h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::GameTime;
    s.until = Time::time + seconds;
}

void RealMs::await_suspend(Routine::Handle h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::RealTime;
    s.until = Time::realtimeSinceStartup + static_cast<double>(ms) / 1000.0;
}

namespace detail {
std::weak_ptr<RoutineState> BeginWorkerWait(Routine::Handle h) {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::Worker;
    return Find(&s);
}

void FinishWorkerWait(const std::weak_ptr<RoutineState>& token) {
    auto s = token.lock();
    if (s && !s->finished && s->wait == RoutineState::Wait::Worker) Resume(s);
}
} // namespace detail

void Routines::ResumeDue() {
    // Clocks are compared with a small tolerance: 210 frames of 1/60 s are 3.5 s exactly.
    constexpr double epsilon = 1e-9;
    auto snapshot = gRoutines;
    for (auto& s : snapshot) {
        if (s->finished || s->running) continue;
        bool due = false;
        switch (s->wait) {
            case RoutineState::Wait::Frame: due = Time::frameCount > s->frame; break;
            case RoutineState::Wait::GameTime: due = Time::time + epsilon >= s->until; break;
            case RoutineState::Wait::RealTime: due = Time::realtimeSinceStartup + epsilon >= s->until; break;
            default: break;
        }
        if (due) Resume(s);
    }
}

void Routines::ResumeEndOfFrame() {
    auto snapshot = gRoutines;
    for (auto& s : snapshot) {
        if (s->finished || s->running) continue;
        // A wait begun during this pass belongs to the next frame's end.
        if (s->wait == RoutineState::Wait::EndOfFrame && s->frame <= Time::frameCount) Resume(s);
    }
}

void Routines::EndOwnedBy(const Node* owner) {
    if (!owner) return;
    auto snapshot = gRoutines;
    for (auto& s : snapshot) {
        if (s->owner != owner || s->finished) continue;
        if (s->running) s->stopRequested = true;
        else Finish(s);
    }
}

void Routines::Clear() {
    auto snapshot = gRoutines;
    for (auto& s : snapshot) {
        s->parent.reset();
        if (s->running) s->stopRequested = true;
        else Finish(s);
    }
}

int Routines::count() { return static_cast<int>(gRoutines.size()); }

} // namespace engine
