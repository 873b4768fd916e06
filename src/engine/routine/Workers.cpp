#include "engine/routine/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {
namespace {
class Pool {
public:
    ~Pool() { Stop(); }

    void Run(std::function<void()> job) {
        std::unique_lock lock(_mutex);
        if (_threads.empty()) StartLocked();
        _jobs.push_back(std::move(job));
        lock.unlock();
        _wake.notify_one();
    }

    void Stop() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& t : _threads) t.join();
        std::lock_guard lock(_mutex);
        _threads.clear();
        _stopping = false;
    }

private:
    void StartLocked() {
        // Enough threads for the start-up burst of server requests, downloads and decoding.
        unsigned n = std::clamp(std::thread::hardware_concurrency(), 4u, 8u);
        for (unsigned i = 0; i < n; ++i) _threads.emplace_back([this] { Loop(); });
    }

    void Loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
                if (_jobs.empty()) return;   // stopping and drained
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            try {
                job();
            } catch (const std::exception& e) {
                Log::Error(std::string("worker job failed: ") + e.what());
            } catch (...) {
                Log::Error("worker job failed");
            }
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;   // guarded by _mutex
    std::vector<std::thread> _threads;
    bool _stopping = false;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}
} // namespace

void Workers::Run(std::function<void()> job) { ThePool().Run(std::move(job)); }

void Workers::Shutdown() { ThePool().Stop(); }

} // namespace engine
