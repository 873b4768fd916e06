#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaly::server {

// Accounts and their counters: the one interface the server asks, with two databases behind it,
// an SQLite file under the data folder (the default, one server process) and PostgreSQL (several
// server processes on one database). Only a salted SHA-256 of each credential is stored; the
// credential itself exists only in the registration reply.
//
// Threads: writes (registration, video count, purchase) call `done` on a thread of the store once
// their transaction is durable, or has failed. A write whose transaction did not commit is reported
// as failed, never as done: no id or balance goes out that the database does not hold. Reads
// (Authenticate, Find, Healthy) may be called from any thread and see committed data only.
class AccountStore {
public:
    static constexpr std::int64_t VIDEO_WINDOW_MS = 3600000;   // the rate limit counts this far back
    static constexpr std::int32_t WELCOME_GEMS = 20;          // gems a new guest starts with
    static constexpr std::size_t MAX_GROUP = 512;             // writes sharing one transaction at most
    static constexpr int SCHEMA_VERSION = 1;                  // the tables this build reads and writes

    struct Account {
        std::int32_t id = 0;
        std::string gamerTag;
        std::string credential;   // only set in the result of RegisterGuest
        std::int32_t coins = 0;
        std::int32_t gems = 0;
    };

    // Failed: the database did not answer (the account may well be good).
    enum class Auth { Ok, Refused, Failed };
    enum class Video { Allowed, OverLimit, Failed };
    enum class Purchase { Done, NotEnoughGems, Failed };

    // Opens (creating when needed) `dir`/accounts.sqlite3. Null and `error` on failure, also when
    // another server holds that file.
    static std::unique_ptr<AccountStore> Open(const std::filesystem::path& dir, std::string& error);
    // `database` empty: the SQLite file under `dir`; "postgresql://..." or "postgres://...": that
    // PostgreSQL database (`dir` unused), whose statements are given up after `timeoutMs`. The
    // schema is created or upgraded first.
    static std::unique_ptr<AccountStore> Open(const std::string& database, const std::filesystem::path& dir,
                                              std::string& error, int timeoutMs = 5000);

    // Stopping runs the writes still queued first.
    virtual ~AccountStore() = default;
    // Every write queued before it has called its `done` when it returns; writes queued afterwards
    // fail at once.
    virtual void Stop() = 0;

    // --- writes: `done` runs on a store thread once the outcome is durable (or has failed) ---
    // A new guest with a fresh random credential and an id no other guest has; nullopt when it
    // could not be stored.
    virtual void RegisterGuest(std::function<void(std::optional<Account>)> done) = 0;
    // Counts one rewarded video for `id` unless `limit` were already counted in the last hour.
    virtual void CountVideo(std::int32_t id, std::int64_t nowMs, int limit, std::function<void(Video)> done) = 0;
    // Trades `priceGems` gems of account `id` for `coins` coins; the account holds the new balances.
    virtual void BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins,
                             std::function<void(Purchase, const Account&)> done) = 0;

    // --- reads: any thread ---
    // Checks the credential of account `id` in constant time.
    virtual Auth Authenticate(std::int32_t id, const std::string& credential) = 0;
    virtual std::optional<Account> Find(std::int32_t id) = 0;
    // True when the database answered its last query; quick, never waits on the database.
    virtual bool Healthy() = 0;
    // Statements or transactions that failed since the start (for the operators' metrics).
    std::uint64_t Errors() const { return _errors.load(std::memory_order_relaxed); }

protected:
    void CountError() { _errors.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> _errors{0};
};

} // namespace tessaly::server
