#include "server/AccountStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <vector>

#include "server/Log.h"

namespace tessaly::server {

namespace {

constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t CREDENTIAL_BYTES = 32;
using Digest = std::array<unsigned char, 32>;

// Finalizes a prepared statement when the scope ends.
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

Digest HashCredential(const unsigned char* salt, std::size_t saltSize, const std::string& credential) {
    Digest digest{};
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, salt, saltSize);
    EVP_DigestUpdate(ctx, credential.data(), credential.size());
    EVP_DigestFinal_ex(ctx, digest.data(), &size);
    EVP_MD_CTX_free(ctx);
    return digest;
}

} // namespace

std::unique_ptr<AccountStore> AccountStore::Open(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create the data folder: " + ec.message();
        return nullptr;
    }
    sqlite3* db = nullptr;
    std::string file = (dir / "accounts.sqlite3").string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = std::string("cannot open the account database: ") + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<AccountStore> store(new AccountStore(db));
    sqlite3_busy_timeout(db, 5000);
    bool ok = store->Exec("PRAGMA journal_mode=WAL") && store->Exec("PRAGMA synchronous=NORMAL") &&
              store->Exec("CREATE TABLE IF NOT EXISTS accounts ("
                          " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " gamer_tag TEXT NOT NULL,"
                          " salt BLOB NOT NULL,"
                          " credential_hash BLOB NOT NULL,"
                          " coins INTEGER NOT NULL DEFAULT 0,"
                          " gems INTEGER NOT NULL DEFAULT 0,"
                          " created_ms INTEGER NOT NULL)") &&
              store->Exec("CREATE TABLE IF NOT EXISTS videos (account_id INTEGER NOT NULL, at_ms INTEGER NOT NULL)") &&
              store->Exec("CREATE INDEX IF NOT EXISTS videos_by_account ON videos(account_id, at_ms)");
    if (!ok) {
        error = std::string("cannot prepare the account database: ") + sqlite3_errmsg(db);
        return nullptr;
    }
    return store;
}

AccountStore::AccountStore(sqlite3* db) : _db(db) {}

AccountStore::~AccountStore() { sqlite3_close(_db); }

bool AccountStore::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        Log(std::string("database: ") + (message ? message : "error"));
        sqlite3_free(message);
        return false;
    }
    return true;
}

sqlite3_stmt* AccountStore::Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(_db, sql, -1, &s, nullptr) != SQLITE_OK) {
        Log(std::string("database: ") + sqlite3_errmsg(_db));
        return nullptr;
    }
    return s;
}

std::optional<AccountStore::Account> AccountStore::RegisterGuest() {
    unsigned char secret[CREDENTIAL_BYTES];
    unsigned char salt[SALT_BYTES];
    if (RAND_bytes(secret, sizeof secret) != 1 || RAND_bytes(salt, sizeof salt) != 1) {
        Log("register: no random bytes available");
        return std::nullopt;
    }
    Account account;
    account.credential = Hex(secret, sizeof secret);
    account.gems = WELCOME_GEMS;
    Digest digest = HashCredential(salt, sizeof salt, account.credential);
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();

    std::lock_guard lock(_mutex);
    if (!Exec("BEGIN IMMEDIATE")) return std::nullopt;
    Statement insert{Prepare("INSERT INTO accounts(gamer_tag, salt, credential_hash, coins, gems, created_ms)"
                             " VALUES('', ?1, ?2, 0, ?3, ?4)")};
    Statement tag{Prepare("UPDATE accounts SET gamer_tag = ?1 WHERE id = ?2")};
    bool ok = insert.s && tag.s;
    if (ok) {
        sqlite3_bind_blob(insert.s, 1, salt, sizeof salt, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.s, 2, digest.data(), digest.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.s, 3, account.gems);
        sqlite3_bind_int64(insert.s, 4, now);
        ok = sqlite3_step(insert.s) == SQLITE_DONE;
    }
    if (ok) {
        account.id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(_db));
        account.gamerTag = "Guest" + std::to_string(account.id);
        sqlite3_bind_text(tag.s, 1, account.gamerTag.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(tag.s, 2, account.id);
        ok = sqlite3_step(tag.s) == SQLITE_DONE;
    }
    if (!ok) {
        Log(std::string("register: ") + sqlite3_errmsg(_db));
        Exec("ROLLBACK");
        return std::nullopt;
    }
    Exec("COMMIT");
    return account;
}

AccountStore::Auth AccountStore::Authenticate(std::int32_t id, const std::string& credential) {
    std::vector<unsigned char> salt(SALT_BYTES, 0);
    std::vector<unsigned char> stored(Digest{}.size(), 0);
    bool found = false;
    {
        std::lock_guard lock(_mutex);
        Statement q{Prepare("SELECT salt, credential_hash FROM accounts WHERE id = ?1")};
        if (q.s) {
            sqlite3_bind_int(q.s, 1, id);
            if (sqlite3_step(q.s) == SQLITE_ROW && sqlite3_column_bytes(q.s, 0) == int(SALT_BYTES) &&
                sqlite3_column_bytes(q.s, 1) == int(stored.size())) {
                auto* s = static_cast<const unsigned char*>(sqlite3_column_blob(q.s, 0));
                auto* h = static_cast<const unsigned char*>(sqlite3_column_blob(q.s, 1));
                salt.assign(s, s + SALT_BYTES);
                stored.assign(h, h + stored.size());
                found = true;
            }
        }
    }
    // The hash is computed and compared whether or not the account exists, so the answer takes
    // the same time either way.
    Digest given = HashCredential(salt.data(), salt.size(), credential);
    bool same = CRYPTO_memcmp(given.data(), stored.data(), given.size()) == 0;
    return found && same && !credential.empty() ? Auth::Ok : Auth::Refused;
}

AccountStore::Video AccountStore::CountVideo(std::int32_t id, std::int64_t nowMs, int limit) {
    std::lock_guard lock(_mutex);
    if (!Exec("BEGIN IMMEDIATE")) return Video::Failed;
    Statement prune{Prepare("DELETE FROM videos WHERE account_id = ?1 AND at_ms <= ?2")};
    Statement count{Prepare("SELECT COUNT(*) FROM videos WHERE account_id = ?1")};
    Statement insert{Prepare("INSERT INTO videos(account_id, at_ms) VALUES(?1, ?2)")};
    if (!prune.s || !count.s || !insert.s) {
        Exec("ROLLBACK");
        return Video::Failed;
    }
    sqlite3_bind_int(prune.s, 1, id);
    sqlite3_bind_int64(prune.s, 2, nowMs - VIDEO_WINDOW_MS);
    sqlite3_bind_int(count.s, 1, id);
    bool ok = sqlite3_step(prune.s) == SQLITE_DONE && sqlite3_step(count.s) == SQLITE_ROW;
    std::int64_t seen = ok ? sqlite3_column_int64(count.s, 0) : 0;
    Video result = Video::Failed;
    if (ok && seen >= limit) {
        result = Video::OverLimit;
    } else if (ok) {
        sqlite3_bind_int(insert.s, 1, id);
        sqlite3_bind_int64(insert.s, 2, nowMs);
        ok = sqlite3_step(insert.s) == SQLITE_DONE;
        result = ok ? Video::Allowed : Video::Failed;
    }
    if (!ok) Log(std::string("video count: ") + sqlite3_errmsg(_db));
    Exec(ok ? "COMMIT" : "ROLLBACK");
    return result;
}

AccountStore::Purchase AccountStore::BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins,
                                                 Account& after) {
    std::lock_guard lock(_mutex);
    if (!Exec("BEGIN IMMEDIATE")) return Purchase::Failed;
    Statement pay{Prepare("UPDATE accounts SET gems = gems - ?2, coins = coins + ?3 WHERE id = ?1 AND gems >= ?2")};
    Statement read{Prepare("SELECT gamer_tag, coins, gems FROM accounts WHERE id = ?1")};
    if (!pay.s || !read.s) {
        Exec("ROLLBACK");
        return Purchase::Failed;
    }
    sqlite3_bind_int(pay.s, 1, id);
    sqlite3_bind_int(pay.s, 2, priceGems);
    sqlite3_bind_int(pay.s, 3, coins);
    if (sqlite3_step(pay.s) != SQLITE_DONE) {
        Log(std::string("purchase: ") + sqlite3_errmsg(_db));
        Exec("ROLLBACK");
        return Purchase::Failed;
    }
    bool paid = sqlite3_changes(_db) == 1;
    sqlite3_bind_int(read.s, 1, id);
    if (sqlite3_step(read.s) == SQLITE_ROW) {
        after.id = id;
        after.gamerTag = reinterpret_cast<const char*>(sqlite3_column_text(read.s, 0));
        after.coins = sqlite3_column_int(read.s, 1);
        after.gems = sqlite3_column_int(read.s, 2);
    }
    Exec("COMMIT");
    return paid ? Purchase::Done : Purchase::NotEnoughGems;
}

std::optional<AccountStore::Account> AccountStore::Find(std::int32_t id) {
    std::lock_guard lock(_mutex);
    Statement q{Prepare("SELECT gamer_tag, coins, gems FROM accounts WHERE id = ?1")};
    if (!q.s) return std::nullopt;
    sqlite3_bind_int(q.s, 1, id);
    if (sqlite3_step(q.s) != SQLITE_ROW) return std::nullopt;
    Account a;
    a.id = id;
    a.gamerTag = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
    a.coins = sqlite3_column_int(q.s, 1);
    a.gems = sqlite3_column_int(q.s, 2);
    return a;
}

} // namespace tessaly::server
