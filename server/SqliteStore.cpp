#include "server/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "server/Credentials.h"
#include "server/Log.h"

namespace tessaly::server {

namespace {

// Finalizes a prepared statement when the scope ends.
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

bool Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        Log(std::string("database: ") + sql + ": " + (message ? message : "error"));
        sqlite3_free(message);
        return false;
    }
    return true;
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        Log(std::string("database: ") + sqlite3_errmsg(db));
        sqlite3_finalize(s);
        return nullptr;
    }
    return s;
}

// Runs a statement that returns no rows; false (with a log line) when it fails.
bool Done(sqlite3* db, sqlite3_stmt* s, const char* what) {
    if (sqlite3_step(s) == SQLITE_DONE) return true;
    Log(std::string(what) + ": " + sqlite3_errmsg(db));
    return false;
}

sqlite3* OpenConnection(const std::string& file, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = std::string("cannot open the account database: ") + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace

namespace {

// The tables at each schema version; a database at an older version gets the steps after its own.
// Version 1 is the first one with a version row; its tables are those of the earliest servers,
// which had no row at all (those databases are taken as version 0 and upgraded in place).
const char* const SCHEMA_STEPS[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " gamer_tag TEXT NOT NULL,"
    " salt BLOB NOT NULL,"
    " credential_hash BLOB NOT NULL,"
    " coins INTEGER NOT NULL DEFAULT 0,"
    " gems INTEGER NOT NULL DEFAULT 0,"
    " created_ms INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS videos (account_id INTEGER NOT NULL, at_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS videos_by_account ON videos(account_id, at_ms);",
};
static_assert(std::size(SCHEMA_STEPS) == AccountStore::SCHEMA_VERSION);

// Brings the schema to this build's version inside one transaction. False with `error` when the
// file is newer than this build or a step fails.
bool Upgrade(sqlite3* db, std::string& error) {
    if (!Exec(db, "BEGIN IMMEDIATE")) {
        error = "cannot lock the account database";
        return false;
    }
    bool ok = Exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = 0;
    Statement q{ok ? Prepare(db, "SELECT MAX(version) FROM schema_version") : nullptr};
    if (q.s && sqlite3_step(q.s) == SQLITE_ROW) version = sqlite3_column_int(q.s, 0);
    else ok = false;
    if (ok && version > AccountStore::SCHEMA_VERSION) {
        error = "the account database has schema version " + std::to_string(version) + ", newer than this server's " +
                std::to_string(AccountStore::SCHEMA_VERSION) + "; run a newer tessaly-server";
        Exec(db, "ROLLBACK");
        return false;
    }
    for (int v = version; ok && v < AccountStore::SCHEMA_VERSION; ++v) ok = Exec(db, SCHEMA_STEPS[v]);
    if (ok && version < AccountStore::SCHEMA_VERSION)
        ok = Exec(db, "DELETE FROM schema_version") &&
             Exec(db, ("INSERT INTO schema_version VALUES(" + std::to_string(AccountStore::SCHEMA_VERSION) + ")").c_str());
    if (ok && Exec(db, "COMMIT")) {
        if (version < AccountStore::SCHEMA_VERSION)
            Log("database: schema " + std::to_string(version) + " -> " + std::to_string(AccountStore::SCHEMA_VERSION));
        return true;
    }
    error = std::string("cannot prepare the account database: ") + sqlite3_errmsg(db);
    Exec(db, "ROLLBACK");
    return false;
}

// Takes the lock that keeps a second server off the same file; -1 and `error` when another holds it.
int LockFile(const std::string& file, std::string& error) {
    std::string lock = file + ".lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the lock file " + lock + ": " + std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        error = e == EWOULDBLOCK ? "another tessaly-server already uses the account database " + file +
                                       " (it holds " + lock + "); stop it first, or give this one another --data folder"
                                 : "cannot lock " + lock + ": " + std::strerror(e);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<AccountStore> SqliteStore::Open(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create the data folder: " + ec.message();
        return nullptr;
    }
    std::string file = (dir / "accounts.sqlite3").string();
    int lockFd = LockFile(file, error);
    if (lockFd < 0) return nullptr;
    sqlite3* writer = OpenConnection(file, error);
    // An answer goes out only once its transaction is on disk: FULL syncs the log at every commit
    // (NORMAL would leave the last commits to the next checkpoint, and a power cut would lose them).
    bool ok = writer && Exec(writer, "PRAGMA journal_mode=WAL") && Exec(writer, "PRAGMA synchronous=FULL");
    if (writer && !ok) error = std::string("cannot prepare the account database: ") + sqlite3_errmsg(writer);
    if (ok) ok = Upgrade(writer, error);
    sqlite3* reader = ok ? OpenConnection(file, error) : nullptr;
    if (!reader) {
        sqlite3_close(writer);
        ::close(lockFd);
        return nullptr;
    }
    return std::unique_ptr<AccountStore>(new SqliteStore(writer, reader, lockFd));
}

SqliteStore::SqliteStore(sqlite3* writer, sqlite3* reader, int lockFd)
    : _writer(writer), _lockFd(lockFd), _reader(reader) {
    _thread = std::thread([this] { WriterLoop(); });
}

SqliteStore::~SqliteStore() {
    Stop();
    sqlite3_close(_reader);
    sqlite3_close(_writer);
    ::close(_lockFd);   // the next server may have the file now
}

void SqliteStore::Stop() {
    {
        std::lock_guard lock(_queueMutex);
        _stopping = true;
    }
    _queued.notify_all();
    if (_thread.joinable()) _thread.join();
}

void SqliteStore::Queue(Write write) {
    {
        std::unique_lock lock(_queueMutex);
        if (!_stopping) {
            _queue.push_back(std::move(write));
            lock.unlock();
            _queued.notify_one();
            return;
        }
    }
    Log("database: a write came after the store stopped; refused");
    write.finish(false);
}

void SqliteStore::WriterLoop() {
    for (;;) {
        std::deque<Write> group;
        {
            std::unique_lock lock(_queueMutex);
            _queued.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) return;   // stopping, and nothing left to write
            // Everything that came while the last group was being synced goes into this one.
            std::size_t n = std::min(_queue.size(), MAX_GROUP);
            group.insert(group.end(), std::make_move_iterator(_queue.begin()),
                         std::make_move_iterator(_queue.begin() + static_cast<std::ptrdiff_t>(n)));
            _queue.erase(_queue.begin(), _queue.begin() + static_cast<std::ptrdiff_t>(n));
        }
        Commit(group);
    }
}

void SqliteStore::Commit(std::deque<Write>& group) {
    std::vector<char> ok(group.size(), 0);
    bool open = Exec(_writer, "BEGIN IMMEDIATE");
    for (std::size_t i = 0; open && i < group.size(); ++i) {
        // Each write has a savepoint of its own, so one that fails leaves the others of its group.
        if (!Exec(_writer, "SAVEPOINT one")) {
            open = false;
            break;
        }
        ok[i] = group[i].run(_writer);
        if (sqlite3_get_autocommit(_writer)) {
            // The error rolled back the whole transaction (a full disk can): the writes before
            // this one are gone too, and a savepoint now would begin a transaction of its own.
            open = false;
            break;
        }
        if (!ok[i]) CountError();
        if (!ok[i] && !Exec(_writer, "ROLLBACK TO one")) open = false;
        if (open && !Exec(_writer, "RELEASE one")) open = false;
    }
    bool committed = open && Exec(_writer, "COMMIT");
    if (!committed) {
        CountError();
        Log("database: a transaction of " + std::to_string(group.size()) +
            " writes did not commit; every one of them is answered as failed");
        if (!sqlite3_get_autocommit(_writer)) Exec(_writer, "ROLLBACK");
    }
    for (std::size_t i = 0; i < group.size(); ++i) group[i].finish(committed && ok[i]);
}

void SqliteStore::RegisterGuest(std::function<void(std::optional<Account>)> done) {
    auto account = std::make_shared<Account>();
    auto made = Credential::Make();
    if (!made) {
        Log("register: no random bytes available");
        return done(std::nullopt);
    }
    auto salt = std::make_shared<Credential::Salt>(made->salt);
    Credential::Digest digest = made->digest;
    account->credential = made->text;
    account->gems = WELCOME_GEMS;
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    Queue({[account, salt, digest, now](sqlite3* db) {
               Statement insert{Prepare(db, "INSERT INTO accounts(gamer_tag, salt, credential_hash, coins, gems, created_ms)"
                                            " VALUES('', ?1, ?2, 0, ?3, ?4)")};
               Statement tag{Prepare(db, "UPDATE accounts SET gamer_tag = ?1 WHERE id = ?2")};
               if (!insert.s || !tag.s) return false;
               bool bound = sqlite3_bind_blob(insert.s, 1, salt->data(), static_cast<int>(salt->size()), SQLITE_STATIC) == SQLITE_OK &&
                            sqlite3_bind_blob(insert.s, 2, digest.data(), static_cast<int>(digest.size()), SQLITE_STATIC) == SQLITE_OK &&
                            sqlite3_bind_int(insert.s, 3, account->gems) == SQLITE_OK &&
                            sqlite3_bind_int64(insert.s, 4, now) == SQLITE_OK;
               if (!bound || !Done(db, insert.s, "register")) return false;
               account->id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db));
               account->gamerTag = "Guest" + std::to_string(account->id);
               return sqlite3_bind_text(tag.s, 1, account->gamerTag.c_str(), -1, SQLITE_STATIC) == SQLITE_OK &&
                      sqlite3_bind_int(tag.s, 2, account->id) == SQLITE_OK && Done(db, tag.s, "register");
           },
           [account, done = std::move(done)](bool committed) {
               if (committed) return done(*account);
               done(std::nullopt);
           }});
}

AccountStore::Auth SqliteStore::Authenticate(std::int32_t id, const std::string& credential) {
    std::vector<unsigned char> salt, stored;
    bool answered = false;
    {
        std::lock_guard lock(_readMutex);
        Statement q{Prepare(_reader, "SELECT salt, credential_hash FROM accounts WHERE id = ?1")};
        if (q.s) {
            sqlite3_bind_int(q.s, 1, id);
            int step = sqlite3_step(q.s);
            answered = step == SQLITE_ROW || step == SQLITE_DONE;
            if (step == SQLITE_ROW) {
                auto* s = static_cast<const unsigned char*>(sqlite3_column_blob(q.s, 0));
                auto* h = static_cast<const unsigned char*>(sqlite3_column_blob(q.s, 1));
                salt.assign(s, s + sqlite3_column_bytes(q.s, 0));
                stored.assign(h, h + sqlite3_column_bytes(q.s, 1));
            } else if (!answered) {
                Log(std::string("database: authenticate: ") + sqlite3_errmsg(_reader));
            }
        }
    }
    if (!answered) {
        CountError();
        return Auth::Failed;
    }
    return Credential::Matches(salt, stored, credential) ? Auth::Ok : Auth::Refused;
}

void SqliteStore::CountVideo(std::int32_t id, std::int64_t nowMs, int limit, std::function<void(Video)> done) {
    auto result = std::make_shared<Video>(Video::Failed);
    Queue({[=](sqlite3* db) {
               Statement prune{Prepare(db, "DELETE FROM videos WHERE account_id = ?1 AND at_ms <= ?2")};
               Statement count{Prepare(db, "SELECT COUNT(*) FROM videos WHERE account_id = ?1")};
               Statement insert{Prepare(db, "INSERT INTO videos(account_id, at_ms) VALUES(?1, ?2)")};
               if (!prune.s || !count.s || !insert.s) return false;
               if (sqlite3_bind_int(prune.s, 1, id) != SQLITE_OK ||
                   sqlite3_bind_int64(prune.s, 2, nowMs - VIDEO_WINDOW_MS) != SQLITE_OK ||
                   sqlite3_bind_int(count.s, 1, id) != SQLITE_OK || !Done(db, prune.s, "video count"))
                   return false;
               if (sqlite3_step(count.s) != SQLITE_ROW) {
                   Log(std::string("video count: ") + sqlite3_errmsg(db));
                   return false;
               }
               if (sqlite3_column_int64(count.s, 0) >= limit) {
                   *result = Video::OverLimit;
                   return true;
               }
               if (sqlite3_bind_int(insert.s, 1, id) != SQLITE_OK || sqlite3_bind_int64(insert.s, 2, nowMs) != SQLITE_OK ||
                   !Done(db, insert.s, "video count"))
                   return false;
               *result = Video::Allowed;
               return true;
           },
           [result, done = std::move(done)](bool committed) {
               if (!committed) Log("video count: not stored; refused");
               done(committed ? *result : Video::Failed);
           }});
}

void SqliteStore::BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins,
                               std::function<void(Purchase, const Account&)> done) {
    struct Outcome {
        Purchase purchase = Purchase::Failed;
        Account after;
    };
    auto outcome = std::make_shared<Outcome>();
    Queue({[=](sqlite3* db) {
               Statement pay{Prepare(db, "UPDATE accounts SET gems = gems - ?2, coins = coins + ?3 WHERE id = ?1 AND gems >= ?2")};
               Statement read{Prepare(db, "SELECT gamer_tag, coins, gems FROM accounts WHERE id = ?1")};
               if (!pay.s || !read.s) return false;
               if (sqlite3_bind_int(pay.s, 1, id) != SQLITE_OK || sqlite3_bind_int(pay.s, 2, priceGems) != SQLITE_OK ||
                   sqlite3_bind_int(pay.s, 3, coins) != SQLITE_OK || !Done(db, pay.s, "purchase"))
                   return false;
               bool paid = sqlite3_changes(db) == 1;
               if (sqlite3_bind_int(read.s, 1, id) != SQLITE_OK || sqlite3_step(read.s) != SQLITE_ROW) {
                   Log(std::string("purchase: cannot read the balance: ") + sqlite3_errmsg(db));
                   return false;
               }
               outcome->after.id = id;
               outcome->after.gamerTag = reinterpret_cast<const char*>(sqlite3_column_text(read.s, 0));
               outcome->after.coins = sqlite3_column_int(read.s, 1);
               outcome->after.gems = sqlite3_column_int(read.s, 2);
               outcome->purchase = paid ? Purchase::Done : Purchase::NotEnoughGems;
               return true;
           },
           [outcome, done = std::move(done)](bool committed) {
               if (!committed) Log("purchase: not stored; refused");
               done(committed ? outcome->purchase : Purchase::Failed, outcome->after);
           }});
}

std::optional<AccountStore::Account> SqliteStore::Find(std::int32_t id) {
    std::lock_guard lock(_readMutex);
    Statement q{Prepare(_reader, "SELECT gamer_tag, coins, gems FROM accounts WHERE id = ?1")};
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

bool SqliteStore::Healthy() {
    // A read in progress holds the connection: its outcome is for the next look.
    std::unique_lock lock(_readMutex, std::try_to_lock);
    if (!lock) return _healthy.load();
    Statement q{Prepare(_reader, "SELECT 1")};
    bool answered = q.s && sqlite3_step(q.s) == SQLITE_ROW;
    _healthy = answered;
    return answered;
}

} // namespace tessaly::server
