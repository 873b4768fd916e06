#include "engine/routine/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {
namespace {
// Real work in flight: jobs queued or running, and live Tasks; and work started ahead.
struct InFlight {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;   // guarded by mutex
    int ahead = 0;   // guarded by mutex

    void Begin(bool early) {
        std::lock_guard lock(mutex);
        ++(early ? ahead : count);
    }
    void End(bool early) {
        std::lock_guard lock(mutex);
        if (--(early ? ahead : count) == 0) idle.notify_all();
    }
};

// Never destroyed: threads joined by other statics' destructors at exit still end their work here.
InFlight& Busy() {
    static InFlight* inFlight = new InFlight;
    return *inFlight;
}

class Pool {
public:
    Pool(unsigned threads, bool ahead) : _size(threads), _ahead(ahead) {}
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
        for (unsigned i = 0; i < _size; ++i) _threads.emplace_back([this] { Loop(); });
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
            job = nullptr;   // what the job held goes before it counts as done
            Busy().End(_ahead);
        }
    }

    const unsigned _size;
    const bool _ahead;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;   // guarded by _mutex
    std::vector<std::thread> _threads;
    bool _stopping = false;
};

Pool& ThePool() {
    // Enough threads for the start-up burst of server requests, downloads and decoding.
    static Pool pool(std::clamp(std::thread::hardware_concurrency(), 4u, 8u), false);
    return pool;
}

Pool& AheadPool() {
    static Pool pool(2, true);
    return pool;
}
} // namespace

void Workers::Run(std::function<void()> job) {
    Busy().Begin(false);
    ThePool().Run(std::move(job));
}

void Workers::RunAhead(std::function<void()> job) {
    Busy().Begin(true);
    AheadPool().Run(std::move(job));
}

Workers::Task::Task() { Busy().Begin(false); }

Workers::Task::~Task() {
    if (_counted) Busy().End(false);
}

Workers::Task::Task(Task&& other) noexcept : _counted(std::exchange(other._counted, false)) {}

bool Workers::WaitUntilIdle(std::chrono::milliseconds timeout, bool ahead) {
    InFlight& b = Busy();
    std::unique_lock lock(b.mutex);
    return b.idle.wait_for(lock, timeout, [&b, ahead] { return b.count == 0 && (!ahead || b.ahead == 0); });
}

int Workers::busy() {
    InFlight& b = Busy();
    std::lock_guard lock(b.mutex);
    return b.count;
}

int Workers::busyAhead() {
    InFlight& b = Busy();
    std::lock_guard lock(b.mutex);
    return b.ahead;
}

void Workers::Shutdown() {
    AheadPool().Stop();
    ThePool().Stop();
}

} // namespace engine
