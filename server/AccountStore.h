#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::server {

// Accounts and their counters in one SQLite file under the data folder. Only a salted SHA-256 of
// each credential is stored; the credential itself exists only in the registration reply.
// Every operation is safe to call from any thread (one connection, one lock).
class AccountStore {
public:
    static constexpr std::int64_t VIDEO_WINDOW_MS = 3600000;   // the rate limit counts this far back
    static constexpr std::int32_t WELCOME_GEMS = 20;          // gems a new guest starts with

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

    // Opens (creating when needed) `dir`/accounts.sqlite3. Returns null and fills `error` on failure.
    static std::unique_ptr<AccountStore> Open(const std::filesystem::path& dir, std::string& error);
    ~AccountStore();

    // A new guest with a fresh random credential.
    std::optional<Account> RegisterGuest();
    // Checks the credential of account `id` in constant time.
    Auth Authenticate(std::int32_t id, const std::string& credential);
    // Counts one rewarded video for `id` unless `limit` were already counted in the last hour.
    Video CountVideo(std::int32_t id, std::int64_t nowMs, int limit);
    // Trades `priceGems` gems of account `id` for `coins` coins; `after` holds the new balances.
    Purchase BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins, Account& after);
    std::optional<Account> Find(std::int32_t id);

private:
    explicit AccountStore(sqlite3* db);
    bool Exec(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);

    std::mutex _mutex;
    sqlite3* _db = nullptr;
};

} // namespace tessaly::server
