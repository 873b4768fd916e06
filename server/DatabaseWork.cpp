#include "server/DatabaseWork.h"

namespace tessaly::server {

DatabaseWork::DatabaseWork(int threads, std::size_t queueLimit, std::chrono::milliseconds deadline)
    : _queueLimit(queueLimit), _deadline(deadline) {
    for (int i = 0; i < std::max(1, threads); ++i) _threads.emplace_back([this] { Work(); });
    _threads.emplace_back([this] { Watch(); });
}

DatabaseWork::~DatabaseWork() { Stop(); }

std::shared_ptr<DatabaseWork::Pending> DatabaseWork::Watched(std::function<Reply()> late, Answer answer) {
    auto pending = std::make_shared<Pending>();
    pending->deadline = std::chrono::steady_clock::now() + _deadline;
    pending->answer = std::move(answer);
    pending->late = std::move(late);
    return pending;
}

void DatabaseWork::RunHere(const Job& job, std::function<Reply()> late, Answer answer) {
    auto pending = Watched(std::move(late), std::move(answer));
    {
        std::unique_lock lock(_mutex);
        if (_stopping) {
            lock.unlock();
            return pending->GiveLate();
        }
        bool first = _deadlines.empty();
        _deadlines.push_back(pending);
        lock.unlock();
        if (first) _watched.notify_one();
    }
    job([pending](Reply reply) { pending->Give(std::move(reply)); });
}

void DatabaseWork::Run(Job job, std::function<Reply()> late, Answer answer) {
    auto pending = Watched(std::move(late), std::move(answer));
    {
        std::unique_lock lock(_mutex);
        if (!_stopping && _jobs.size() < _queueLimit) {
            _jobs.push_back({pending, std::move(job)});
            bool first = _deadlines.empty();
            _deadlines.push_back(pending);
            lock.unlock();
            _queued.notify_one();
            if (first) _watched.notify_one();
            return;
        }
    }
    pending->GiveLate();
}

void DatabaseWork::Stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping && _threads.empty()) return;
        _stopping = true;
    }
    _queued.notify_all();
    _watched.notify_all();
    for (auto& t : _threads) t.join();
    _threads.clear();
    std::lock_guard lock(_mutex);
    _jobs.clear();
    _deadlines.clear();
}

void DatabaseWork::Work() {
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(_mutex);
            _queued.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) return;
            next = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Answered late already: the peer has its reply, the database is spared the work.
        if (next.pending->answered) continue;
        std::shared_ptr<Pending> pending = next.pending;
        next.job([pending](Reply reply) { pending->Give(std::move(reply)); });
    }
}

void DatabaseWork::Watch() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (_deadlines.empty()) {
            _watched.wait(lock);
            continue;
        }
        std::shared_ptr<Pending> first = _deadlines.front();
        if (first->answered) {
            _deadlines.pop_front();
            continue;
        }
        if (std::chrono::steady_clock::now() < first->deadline) {
            _watched.wait_until(lock, first->deadline);
            continue;
        }
        _deadlines.pop_front();
        lock.unlock();
        first->GiveLate();
        lock.lock();
    }
}

} // namespace tessaly::server
