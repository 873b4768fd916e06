#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/routine/MainThread.h"
#include "engine/routine/Workers.h"

namespace engine {

class Node;
struct RoutineState;

// A frame-stepped routine: a C++20 coroutine returning Routine. It runs on the main thread; its
// first step runs at once when started. Pass arguments by value: the routine outlives the caller.
//
//   Routine Blink(Image* img) {
//       img->color.a = 0;
//       co_await RealMs{300};
//       img->color.a = 1;
//   }
//   StartRoutine(Blink(img));               // global: outlives scene loads
//   behaviour->StartRoutine(Blink(img));    // owned: ends when the behaviour's node is destroyed
//
// Awaitables: NextFrame, EndOfFrame, Seconds (game time), RealMs (real time), OnWorker(fn) (runs fn
// on a worker thread; resumes on the main thread with its result), and another Routine (runs it to
// its end, with the same owner). An exception escaping a routine is logged and ends that routine.
class Routine {
public:
    struct promise_type {
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }

        std::exception_ptr exception;
        RoutineState* state = nullptr;   // set by the scheduler when started
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : _handle(std::exchange(o._handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { Reset(); _handle = std::exchange(o._handle, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { Reset(); }

    Handle Release() { return std::exchange(_handle, {}); }
    bool valid() const { return static_cast<bool>(_handle); }

    // co_await of a child routine: suspends the caller until the child ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

private:
    explicit Routine(Handle h) : _handle(h) {}
    void Reset() { if (_handle) { _handle.destroy(); _handle = {}; } }
    Handle _handle;
};

// A started routine, as seen from outside. Empty once the routine has ended.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : _state(std::move(s)) {}
    bool IsRunning() const;
    void Stop();   // ends the routine without resuming it again

private:
    std::weak_ptr<RoutineState> _state;
};

// Starts a global routine (owner null) or one owned by `owner`.
RoutineHandle StartRoutine(Routine routine, Node* owner = nullptr);

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits this many seconds of scaled game time: resumes on the first frame whose game time has
// passed the target.
struct Seconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits this many milliseconds of real time (virtual time on the headless host).
struct RealMs {
    long long ms = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

namespace detail {
// Marks the routine as waiting on a worker; returns the token the worker uses to wake it.
std::weak_ptr<RoutineState> BeginWorkerWait(Routine::Handle h);
// On the main thread: resumes the routine if it is still alive.
void FinishWorkerWait(const std::weak_ptr<RoutineState>& state);
}

template <class F>
struct WorkerAwaiter {
    using Result = std::invoke_result_t<F>;
    using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;

    F fn;
    // Shared with the worker, so a routine destroyed mid-wait leaves the worker a valid place.
    std::shared_ptr<std::optional<Stored>> slot = std::make_shared<std::optional<Stored>>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        auto token = detail::BeginWorkerWait(h);
        Workers::Run([fn = std::move(fn), slot = slot, token]() mutable {
            if constexpr (std::is_void_v<Result>) {
                fn();
                slot->emplace(true);
            } else {
                slot->emplace(fn());
            }
            MainThread::Post([token] { detail::FinishWorkerWait(token); });
        });
    }
    Result await_resume() {
        if constexpr (!std::is_void_v<Result>) return std::move(**slot);
    }
};

// Runs fn on a worker thread; the awaiting routine resumes on the main thread with fn's result.
// fn must not throw and must not touch game state.
template <class F>
WorkerAwaiter<std::decay_t<F>> OnWorker(F&& fn) {
    return WorkerAwaiter<std::decay_t<F>>{std::forward<F>(fn)};
}

// The scheduler, driven by the frame loop.
class Routines {
public:
    static void ResumeDue();          // frame step 5: waits that are over, in start order
    static void ResumeEndOfFrame();   // frame step 7
    static void EndOwnedBy(const Node* owner);
    static void Clear();
    static int count();
};

} // namespace engine
