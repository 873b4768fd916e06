#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/AccountStore.h"

namespace tessaly::server {

class PgConnection;

// The accounts in a PostgreSQL database, for several server processes at once: guest ids come from
// one sequence, the hourly video limit is one atomic statement on the account's row (two servers
// counting the same guest's videos wait for each other on that row, never both read a stale count),
// and purchases are one conditional update. Every session commits with synchronous_commit on, so an
// answer goes out only once the database has its commit on disk.
//
// Threads: WRITERS writer threads, each with its own connection and queue, run the writes waiting
// in their queue in one transaction (group commit). The writes of one account always go to the same
// writer, so two transactions of one process never wait for each other's rows. Reads take a
// connection from a pool, one per thread that reads at once.
//
// A statement the database does not answer within the store's deadline is given up and its
// connection dropped (PgConnection). When the database goes away, writes and reads fail at once (logged, answered -100); each
// connection tries to reach it again at most every RETRY_MS, and all of them at once as soon as
// one has, so service resumes by itself soon after the database is back.
class PostgresStore : public AccountStore {
public:
    static constexpr int WRITERS = 4;
    static constexpr int RETRY_MS = 100;
    static constexpr int HEALTH_CHECK_MS = 1000;

    // `url` is a libpq connection URI (postgresql://user:password@host:port/database?options).
    // A statement the database has not answered after `timeoutMs` is given up.
    static std::unique_ptr<AccountStore> Open(const std::string& url, std::string& error, int timeoutMs);
    ~PostgresStore() override;

    void Stop() override;
    void RegisterGuest(std::function<void(std::optional<Account>)> done) override;
    void CountVideo(std::int32_t id, std::int64_t nowMs, int limit, std::function<void(Video)> done) override;
    void BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins,
                     std::function<void(Purchase, const Account&)> done) override;
    Auth Authenticate(std::int32_t id, const std::string& credential) override;
    std::optional<Account> Find(std::int32_t id) override;
    // What the last statement or the health check (one a second) found; never waits.
    bool Healthy() override;

private:
    friend class PgConnection;

    // One queued write. `run` executes its statements inside the group's transaction and says
    // whether they all succeeded; it may run twice (alone, after another write of its group failed).
    // `finish` gets whether its transaction committed.
    struct Write {
        std::function<bool(PgConnection&)> run;
        std::function<void(bool committed)> finish;
    };
    struct Writer {
        std::mutex mutex;   // guards queue and stopping
        std::condition_variable queued;
        std::deque<Write> queue;
        bool stopping = false;
        std::unique_ptr<PgConnection> connection;   // the writer thread's only
        std::thread thread;
    };

    PostgresStore(std::string url, int timeoutMs);
    void HealthLoop();
    void Queue(std::size_t writer, Write write);
    void WriterLoop(Writer& writer);
    void Commit(PgConnection& connection, std::deque<Write>& group);
    bool RunInTransaction(PgConnection& connection, std::deque<Write>& group, std::size_t from, std::size_t count);

    // A reader connection for the calling thread, back to the pool when the holder goes.
    struct Lease;
    std::unique_ptr<PgConnection> TakeReader();
    void GiveReader(std::unique_ptr<PgConnection> connection);

    // Called by connections.
    void Reached(bool reachable, const std::string& why);
    void Failed(const std::string& line);

    const std::string _url;
    std::vector<std::unique_ptr<Writer>> _writers;
    std::atomic<unsigned> _nextWriter{0};

    std::mutex _poolMutex;   // guards _pool
    std::vector<std::unique_ptr<PgConnection>> _pool;

    const int _timeoutMs;
    std::atomic<bool> _reachable{true};   // what the log last said
    std::atomic<bool> _healthy{true};     // what /healthz says
    std::atomic<unsigned> _failures{0};   // times a connection found the database away

    std::mutex _healthMutex;   // guards _healthStopping
    std::condition_variable _healthWake;
    bool _healthStopping = false;
    std::thread _health;
    std::atomic<unsigned> _comeBacks{0};  // times the database was reached again after it was away
};

} // namespace tessaly::server
