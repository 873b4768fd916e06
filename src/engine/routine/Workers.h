#pragma once
#include <chrono>
#include <functional>

namespace engine {

// A small fixed pool of worker threads for blocking work (server exchanges, downloads, decoding).
// Jobs must not touch game state; they hand results back with MainThread::Post.
class Workers {
public:
    static void Run(std::function<void()> job);
    // Work started ahead of its need (sounds synthesized at start-up), on threads of its own so it
    // never holds up a request. It is no real work in flight: frames do not wait for it, so no
    // one waits for a sound that has not started. Whoever uses its result while it runs waits for
    // it with WaitUntilIdle(timeout, true) (the virtual audio device playing its clip).
    static void RunAhead(std::function<void()> job);

    // Work on a thread of its own (a song's decoder) that counts as real work in flight for as
    // long as its Task lives. Move the task into the thread and let it die when the work is done.
    class Task {
    public:
        Task();
        ~Task();
        Task(Task&& other) noexcept;
        Task& operator=(Task&&) = delete;
        Task(const Task&) = delete;

    private:
        bool _counted = true;
    };

    // Blocks until no real work is in flight (every job run so far has returned, with its results
    // posted, and every Task has ended) or `timeout` passes; false when it timed out. The headless
    // host calls this before each frame, so that a frame never depends on how fast a thread ran.
    // With `ahead`, also until the work started ahead has ended.
    static bool WaitUntilIdle(std::chrono::milliseconds timeout, bool ahead = false);
    // Jobs and tasks in flight now (any thread), and work started ahead still running.
    static int busy();
    static int busyAhead();
    // Waits for queued jobs to finish and joins the threads (process exit, tests).
    static void Shutdown();
};

} // namespace engine
