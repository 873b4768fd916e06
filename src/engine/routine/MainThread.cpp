#include "engine/routine/MainThread.h"

#include <mutex>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gQueue;   // guarded by gMutex
} // namespace

void MainThread::Post(std::function<void()> fn) {
    std::lock_guard lock(gMutex);
    gQueue.push_back(std::move(fn));
}

void MainThread::RunPending() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(gMutex);
        batch.swap(gQueue);
    }
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("main-thread work failed: ") + e.what());
        }
    }
}

} // namespace engine
