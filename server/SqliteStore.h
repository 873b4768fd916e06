#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/AccountStore.h"

struct sqlite3;

namespace tessaly::server {

// The accounts in one SQLite file, `dir`/accounts.sqlite3, owned by one server process: a second
// process on the same folder is refused at open (it finds the exclusive lock on
// accounts.sqlite3.lock beside the file taken) instead of sharing a file that is made for one
// writer. Several servers share PostgreSQL instead (PostgresStore).
//
// Threads: writes are queued to one writer thread, which runs every write waiting at that moment in
// one transaction and one fsync (group commit, synchronous=FULL), and calls each write's `done` on
// that thread once the transaction is on disk, or has failed. Reads use a connection of their own.
class SqliteStore : public AccountStore {
public:
    static std::unique_ptr<AccountStore> Open(const std::filesystem::path& dir, std::string& error);
    ~SqliteStore() override;

    void Stop() override;
    void RegisterGuest(std::function<void(std::optional<Account>)> done) override;
    void CountVideo(std::int32_t id, std::int64_t nowMs, int limit, std::function<void(Video)> done) override;
    void BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins,
                     std::function<void(Purchase, const Account&)> done) override;
    Auth Authenticate(std::int32_t id, const std::string& credential) override;
    std::optional<Account> Find(std::int32_t id) override;
    bool Healthy() override;

private:
    // One queued write. `run` executes its statements inside the group's transaction and says
    // whether they all succeeded; `finish` gets whether they are now on disk.
    struct Write {
        std::function<bool(sqlite3*)> run;
        std::function<void(bool committed)> finish;
    };

    SqliteStore(sqlite3* writer, sqlite3* reader, int lockFd);
    void Queue(Write write);
    void WriterLoop();
    void Commit(std::deque<Write>& group);

    sqlite3* _writer = nullptr;   // writer thread only (and Open before it starts)
    int _lockFd = -1;             // holds the file's lock while the store is open

    std::mutex _readMutex;        // guards _reader
    sqlite3* _reader = nullptr;
    std::atomic<bool> _healthy{true};   // what the last health check found

    std::mutex _queueMutex;       // guards _queue and _stopping
    std::condition_variable _queued;
    std::deque<Write> _queue;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace tessaly::server
