#pragma once
#include <functional>

namespace engine {

// A small fixed pool of worker threads for blocking work (server exchanges, downloads, decoding).
// Jobs must not touch game state; they hand results back with MainThread::Post.
class Workers {
public:
    static void Run(std::function<void()> job);
    // Waits for queued jobs to finish and joins the threads (process exit, tests).
    static void Shutdown();
};

} // namespace engine
