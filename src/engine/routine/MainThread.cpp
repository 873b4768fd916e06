#include "engine/routine/MainThread.h"

#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gQueue;   // guarded by gMutex
std::thread::id gMainThread = std::this_thread::get_id();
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

bool MainThread::IsMainThread() { return std::this_thread::get_id() == gMainThread; }

void MainThread::MarkCurrentAsMain() { gMainThread = std::this_thread::get_id(); }

} // namespace engine
