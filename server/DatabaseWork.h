#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ReplyStream.h"

namespace tessaly::server {

// The requests that read or write accounts run here, on threads of their own, never on a thread
// that serves connections: a database that hangs holds these threads and the requests waiting
// for it, while songs, the probe and every other request are answered as usual.
//
// Each job has a deadline. A job not answered by then is answered with its `late` reply instead
// (its own answer, should it come after all, is dropped); a job still queued at its deadline is
// never started. A job that finds `queueLimit` jobs waiting is answered `late` at once. Safe to use
// from any thread.
class DatabaseWork {
public:
    using Answer = std::function<void(Reply)>;
    using Job = std::function<void(Answer)>;

    DatabaseWork(int threads, std::size_t queueLimit, std::chrono::milliseconds deadline);
    ~DatabaseWork();

    // Runs `job` on a thread of the pool; `answer` gets the first of its answer and the late reply.
    void Run(Job job, std::function<Reply()> late, Answer answer);
    // The same for a job that never waits on the database itself (it only queues a write to the
    // store's own threads): it runs here, at once, with the deadline all the same.
    void RunHere(const Job& job, std::function<Reply()> late, Answer answer);
    // Jobs still queued are dropped unanswered; returns once no thread of the pool runs.
    void Stop();

private:
    struct Pending {
        std::chrono::steady_clock::time_point deadline;
        std::atomic<bool> answered{false};
        Answer answer;
        std::function<Reply()> late;
        // The first of the two answers; what the answer holds (its connection) goes with it.
        void Give(Reply reply) {
            if (answered.exchange(true)) return;
            answer(std::move(reply));
            Release();
        }
        void GiveLate() {
            if (answered.exchange(true)) return;
            answer(late());
            Release();
        }
        void Release() {
            answer = nullptr;
            late = nullptr;
        }
    };
    struct Queued {
        std::shared_ptr<Pending> pending;
        Job job;
    };

    std::shared_ptr<Pending> Watched(std::function<Reply()> late, Answer answer);
    void Work();
    void Watch();

    const std::size_t _queueLimit;
    const std::chrono::milliseconds _deadline;
    std::mutex _mutex;   // guards everything below
    std::condition_variable _queued, _watched;
    std::deque<Queued> _jobs;
    // Every job in the order it came, which is also the order of the deadlines.
    std::deque<std::shared_ptr<Pending>> _deadlines;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

} // namespace tessaly::server
