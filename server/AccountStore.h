#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::server {

// Accounts and their counters in one SQLite file under the data folder. Only a salted SHA-256 of
// each credential is stored; the credential itself exists only in the registration reply.
//
// Threads: writes (registration, video count, purchase) are queued to one writer thread, which
// runs every write waiting at that moment in one transaction and one fsync (group commit), and
// calls each write's `done` on that thread once the transaction is on disk, or has failed. A write
// whose transaction did not commit is reported as failed, never as done: no id or balance goes
// out that the disk does not hold. Reads (Authenticate, Find) may be called from any thread; they
// use a connection of their own and see committed data only.
class AccountStore {
public:
    static constexpr std::int64_t VIDEO_WINDOW_MS = 3600000;   // the rate limit counts this far back
    static constexpr std::int32_t WELCOME_GEMS = 20;          // gems a new guest starts with
    static constexpr std::size_t MAX_GROUP = 512;             // writes sharing one transaction at most

    struct Account {
        std::int32_t id = 0;
        std::string gamerTag;
        std::string credential;   // only set in the result of RegisterGuest
        std::int32_t coins = 0;
        std::int32_t gems = 0;
    };

    enum class Auth { Ok, Refused };
    enum class Video { Allowed, OverLimit, Failed };
    enum class Purchase { Done, NotEnoughGems, Failed };

    // Opens (creating when needed) `dir`/accounts.sqlite3 and starts the writer thread. Returns
    // null and fills `error` on failure.
    static std::unique_ptr<AccountStore> Open(const std::filesystem::path& dir, std::string& error);
    // Runs the writes still queued, then stops the writer thread.
    ~AccountStore();
    // The same, earlier: every write queued before it has called its `done` when it returns.
    // Writes queued afterwards fail at once.
    void Stop();

    // --- writes: `done` runs on the writer thread once the outcome is durable (or has failed) ---
    // A new guest with a fresh random credential; nullopt when it could not be stored.
    void RegisterGuest(std::function<void(std::optional<Account>)> done);
    // Counts one rewarded video for `id` unless `limit` were already counted in the last hour.
    void CountVideo(std::int32_t id, std::int64_t nowMs, int limit, std::function<void(Video)> done);
    // Trades `priceGems` gems of account `id` for `coins` coins; the account holds the new balances.
    void BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins,
                     std::function<void(Purchase, const Account&)> done);

    // --- reads: any thread ---
    // Checks the credential of account `id` in constant time.
    Auth Authenticate(std::int32_t id, const std::string& credential);
    std::optional<Account> Find(std::int32_t id);

private:
    // One queued write. `run` executes its statements inside the group's transaction and says
    // whether they all succeeded; `finish` gets whether they are now on disk.
    struct Write {
        std::function<bool(sqlite3*)> run;
        std::function<void(bool committed)> finish;
    };

    AccountStore(sqlite3* writer, sqlite3* reader);
    void Queue(Write write);
    void WriterLoop();
    void Commit(std::deque<Write>& group);

    sqlite3* _writer = nullptr;   // writer thread only (and Open before it starts)

    std::mutex _readMutex;        // guards _reader
    sqlite3* _reader = nullptr;

    std::mutex _queueMutex;       // guards _queue and _stopping
    std::condition_variable _queued;
    std::deque<Write> _queue;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace tessaly::server
