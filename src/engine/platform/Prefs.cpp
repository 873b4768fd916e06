#include "engine/platform/Prefs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <system_error>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

constexpr const char* kDefaultFile = "prefs.sqlite";
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kUpsert = "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";

struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::filesystem::path file;
    bool opened = false;     // an open was attempted since the last Close
    bool readOnly = false;   // the file or its folder cannot be written: reads only
    int together = 0;        // WriteTogether calls running: the writes wait for their commit
    bool togetherFailed = false;   // a write of the running WriteTogether failed
};
Store gStore;

enum class OpenOutcome { Ok, Damaged, Failed };

// Conditions that say nothing about the file's health: another process holds it, or the machine
// is short of memory or disk. Those never send the player's preferences aside.
bool IsTransient(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM ||
           primary == SQLITE_FULL || primary == SQLITE_INTERRUPT;
}

bool IsDamage(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void CloseHandles() {
    sqlite3_finalize(gStore.get);
    sqlite3_finalize(gStore.set);
    sqlite3_finalize(gStore.remove);
    gStore.get = gStore.set = gStore.remove = nullptr;
    if (gStore.db) sqlite3_close(gStore.db);
    gStore.db = nullptr;
}

// Runs a statement that returns at most one text row; the row's first column, or "" when none.
int QueryText(const char* sql, std::string& value) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(gStore.db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            value.clear();
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

OpenOutcome TryOpen(const std::filesystem::path& file, std::string& why) {
    int rc = sqlite3_open_v2(file.c_str(), &gStore.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto failWith = [&](int code, const std::string& what) {
        why = what + ": " + (gStore.db ? sqlite3_errmsg(gStore.db) : sqlite3_errstr(code));
        CloseHandles();
        return IsTransient(code) ? OpenOutcome::Failed : OpenOutcome::Damaged;
    };
    if (rc != SQLITE_OK) return failWith(rc, "open");
    sqlite3_extended_result_codes(gStore.db, 1);
    sqlite3_busy_timeout(gStore.db, 2000);

    std::string answer;
    if ((rc = QueryText("PRAGMA journal_mode=WAL", answer)) != SQLITE_OK) return failWith(rc, "journal mode");
    if (answer != "wal") {
        why = "journal mode stays " + answer;
        CloseHandles();
        return OpenOutcome::Damaged;
    }
    if ((rc = QueryText("PRAGMA synchronous=FULL", answer)) != SQLITE_OK) return failWith(rc, "synchronous");
#ifdef __EMSCRIPTEN__
    // In the browser each sync of a file copies the whole file to IndexedDB: the WAL is folded
    // into the store every few pages and cut back to that size after, so a committed change
    // copies kilobytes rather than a WAL grown to megabytes. Each step still syncs as on a disk.
    if ((rc = QueryText("PRAGMA wal_autocheckpoint=16", answer)) != SQLITE_OK) return failWith(rc, "checkpoint size");
    if ((rc = QueryText("PRAGMA journal_size_limit=65536", answer)) != SQLITE_OK) return failWith(rc, "journal size");
#endif
    if ((rc = QueryText("PRAGMA quick_check", answer)) != SQLITE_OK) return failWith(rc, "check");
    if (answer != "ok") {
        for (char& c : answer) {
            if (c == '\n') c = ' ';
        }
        why = "check: " + answer;
        CloseHandles();
        return OpenOutcome::Damaged;
    }
    rc = sqlite3_exec(gStore.db, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failWith(rc, "create table");

    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } statements[] = {
        {&gStore.get, kSelect},
        {&gStore.set, kUpsert},
        {&gStore.remove, kDelete},
    };
    for (auto& s : statements) {
        rc = sqlite3_prepare_v3(gStore.db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
        if (rc != SQLITE_OK) return failWith(rc, "prepare");
    }
    return OpenOutcome::Ok;
}

// Why the game cannot write `file` (or the folder that holds its journal files), or "" when it
// can: a folder or file without write permission, or a read-only file system.
std::string WhyNotWritable(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (::access(folder.c_str(), W_OK) != 0) return "its folder: " + std::string(std::strerror(errno));
    if (::access(file.c_str(), W_OK) != 0) return std::strerror(errno);
    return "";
}

// `file` as an SQLite URI with the given query.
std::string Uri(const std::filesystem::path& file, const char* query) {
    std::string uri = "file:";
    for (char c : std::filesystem::absolute(file).string()) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

// Opens a store that cannot be written, for reading. SQLite reads a WAL store without write
// access only through its existing "-wal" and "-shm" files; a store that was closed cleanly has
// neither (everything is in the main file), and is then read as immutable: nothing here can
// change it while the game runs.
OpenOutcome TryOpenReadOnly(const std::filesystem::path& file, std::string& why) {
    std::filesystem::path wal = file;
    wal += "-wal";
    std::error_code ec;
    const bool walHoldsWrites = std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0;
    std::vector<const char*> queries = {"mode=ro"};
    if (!walHoldsWrites) queries.push_back("immutable=1");
    OpenOutcome outcome = OpenOutcome::Failed;
    for (const char* query : queries) {
        int rc = sqlite3_open_v2(Uri(file, query).c_str(), &gStore.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        std::string answer;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(gStore.db, 1);
            sqlite3_busy_timeout(gStore.db, 2000);
            rc = QueryText("PRAGMA quick_check", answer);
        }
        if (rc == SQLITE_OK && answer != "ok") {
            why = "check: " + answer;
            CloseHandles();
            return OpenOutcome::Damaged;
        }
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(gStore.db, kSelect, -1,
                                                     SQLITE_PREPARE_PERSISTENT, &gStore.get, nullptr);
        if (rc == SQLITE_OK) return OpenOutcome::Ok;
        why = gStore.db ? sqlite3_errmsg(gStore.db) : sqlite3_errstr(rc);
        outcome = IsDamage(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
        CloseHandles();
    }
    return outcome;
}

// A store that exists but cannot be written: opened for reading, so the game plays on with the
// stored values; nothing is moved or changed.
bool OpenReadOnly(const std::filesystem::path& file, const std::string& whyNotWritable) {
    std::string why;
    switch (TryOpenReadOnly(file, why)) {
        case OpenOutcome::Ok:
            gStore.readOnly = true;
            Log::Warning("the preference store " + file.string() + " cannot be written (" + whyNotWritable +
                         "); playing with its stored values, read only: changes are not saved");
            return true;
        case OpenOutcome::Damaged:
            Log::Error("the preference store " + file.string() + " is damaged (" + why + ") and cannot be written (" +
                       whyNotWritable + "); it stays as it is, and the game starts with defaults");
            return false;
        case OpenOutcome::Failed: break;
    }
    Log::Error("cannot read the preference store " + file.string() + ", which cannot be written (" + whyNotWritable +
               "): " + why);
    return false;
}

std::string NowForFileName() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames the database and its journal files out of the way. The name it got, or "" on failure.
std::filesystem::path MoveAside(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".damaged-" + NowForFileName();
    for (int n = 2; Files::Exists(aside); ++n) {
        aside = file;
        aside += ".damaged-" + NowForFileName() + "-" + std::to_string(n);
    }
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        Log::Error("cannot move the damaged preference store " + file.string() + " aside: " + ec.message());
        return {};
    }
    // A journal left by the damaged file must never be replayed into the new one.
    for (const char* suffix : {"-wal", "-journal"}) {
        std::filesystem::path journal = file;
        journal += suffix;
        if (!Files::Exists(journal)) continue;
        std::filesystem::path journalAside = aside;
        journalAside += suffix;
        std::filesystem::rename(journal, journalAside, ec);
        if (ec) std::filesystem::remove(journal, ec);
    }
    std::filesystem::path shm = file;
    shm += "-shm";
    std::filesystem::remove(shm, ec);
    return aside;
}

// Moves the current file aside and starts a new, empty one in its place.
bool Recover(const std::string& why) {
    CloseHandles();
    std::filesystem::path aside = MoveAside(gStore.file);
    if (aside.empty()) return false;
    Log::Warning("the preference store " + gStore.file.string() + " is damaged (" + why + "); moved it to " +
                 aside.string() + " and starting with defaults");
    std::string again;
    if (TryOpen(gStore.file, again) != OpenOutcome::Ok) {
        Log::Error("cannot create the preference store " + gStore.file.string() + ": " + again);
        return false;
    }
    return true;
}

bool EnsureOpen() {
    if (gStore.db) return true;
    if (gStore.opened) return false;
    return Prefs::Open(Files::PersistentDataPath() / kDefaultFile);
}

// Binds, steps and resets one cached statement. On damage found mid-game the store is moved aside
// and the statement tried once more on the new file.
template <typename Bind, typename Read>
bool Run(sqlite3_stmt* Store::*which, Bind bind, Read read) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!EnsureOpen()) return false;
        sqlite3_stmt* stmt = gStore.*which;
        bind(stmt);
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            read(stmt);
            rc = SQLITE_DONE;
        }
        std::string error = sqlite3_errmsg(gStore.db);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc == SQLITE_DONE) return true;
        // Moving a damaged store aside in the middle of a WriteTogether would commit its later
        // writes without the earlier ones: it fails as a whole, and the next write recovers.
        if (!IsDamage(rc) || attempt > 0 || gStore.readOnly || gStore.together > 0) {
            Log::Error("preference store: " + error);
            return false;
        }
        if (!Recover(error)) return false;
    }
    return false;
}

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
    sqlite3_bind_text(stmt, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// A change to a store opened read only is dropped with a line that says why.
bool RefusedForReadOnly(std::string_view key, const char* change) {
    if (!EnsureOpen() || !gStore.readOnly) return false;
    Log::Error("preference \"" + std::string(key) + "\" was not " + change + ": the preference store " +
               gStore.file.string() + " cannot be written");
    return true;
}

void Write(std::string_view key, auto bindValue) {
    if (RefusedForReadOnly(key, "saved")) return;
    bool ok = Run(
        &Store::set,
        [&](sqlite3_stmt* stmt) {
            BindKey(stmt, key);
            bindValue(stmt);
        },
        [](sqlite3_stmt*) {});
    if (!ok) {
        Log::Error("preference \"" + std::string(key) + "\" was not saved");
        gStore.togetherFailed = true;
    }
}

} // namespace

void Prefs::WarmUp() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA quick_check", kCreateTable})
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        for (const char* sql : {kUpsert, kSelect, kDelete}) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(stmt, 1, "key", 3, SQLITE_TRANSIENT);
                if (sqlite3_bind_parameter_count(stmt) > 1) sqlite3_bind_int(stmt, 2, 1);
                while (sqlite3_step(stmt) == SQLITE_ROW) sqlite3_column_int(stmt, 0);
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
            }
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
}

bool Prefs::Open(const std::filesystem::path& file) {
    Close();
    gStore.opened = true;
    gStore.file = file;
    if (file.has_parent_path() && !Files::CreateDirectories(file.parent_path())) return false;

    // A store the game cannot write is read as it is; it is not damaged, whatever SQLite says
    // when it fails to make its journal files.
    if (Files::Exists(file)) {
        if (std::string whyNot = WhyNotWritable(file); !whyNot.empty()) return OpenReadOnly(file, whyNot);
    }
    std::string why;
    switch (TryOpen(file, why)) {
        case OpenOutcome::Ok: return true;
        case OpenOutcome::Failed:
            Log::Error("cannot open the preference store " + file.string() + ": " + why);
            return false;
        case OpenOutcome::Damaged:
            if (!Files::Exists(file)) {
                Log::Error("cannot create the preference store " + file.string() + ": " + why);
                return false;
            }
            return Recover(why);
    }
    return false;
}

bool Prefs::WriteTogether(const std::function<void()>& change) {
    if (gStore.together > 0) {
        // Inside another one: its commit is this one's.
        change();
        return !gStore.togetherFailed;
    }
    if (!EnsureOpen() || gStore.readOnly) {
        change();   // each write is dropped with its own line
        return false;
    }
    char* error = nullptr;
    if (sqlite3_exec(gStore.db, "BEGIN IMMEDIATE", nullptr, nullptr, &error) != SQLITE_OK) {
        Log::Warning(std::string("preference store: cannot begin a transaction (") + (error ? error : "?") +
                     "); the changes are saved one by one");
        sqlite3_free(error);
        gStore.togetherFailed = false;
        change();
        const bool ok = !gStore.togetherFailed;
        gStore.togetherFailed = false;
        return ok;
    }
    gStore.together = 1;
    gStore.togetherFailed = false;
    auto finish = [](bool commit) {
        gStore.together = 0;
        const bool failed = gStore.togetherFailed;
        gStore.togetherFailed = false;
        if (!gStore.db) return false;
        if (commit && !failed) {
            if (sqlite3_exec(gStore.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
            Log::Error(std::string("preference store: the changes were not saved: ") + sqlite3_errmsg(gStore.db));
        } else if (failed) {
            Log::Error("preference store: a change failed; none of the changes made with it were saved");
        }
        // A failed COMMIT may have rolled back already; a second rollback is then a no-op error.
        sqlite3_exec(gStore.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    try {
        change();
    } catch (...) {
        finish(false);
        throw;
    }
    return finish(true);
}

void Prefs::Close() {
    if (gStore.together > 0 && gStore.db) sqlite3_exec(gStore.db, "ROLLBACK", nullptr, nullptr, nullptr);
    gStore.together = 0;
    gStore.togetherFailed = false;
    CloseHandles();
    gStore.opened = false;
    gStore.readOnly = false;
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    int result = defaultValue;
    Run(
        &Store::get, [&](sqlite3_stmt* stmt) { BindKey(stmt, key); },
        [&](sqlite3_stmt* stmt) {
            if (sqlite3_column_type(stmt, 0) == SQLITE_INTEGER) result = sqlite3_column_int(stmt, 0);
        });
    return result;
}

void Prefs::SetInt(std::string_view key, int value) {
    Write(key, [&](sqlite3_stmt* stmt) { sqlite3_bind_int(stmt, 2, value); });
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string result(defaultValue);
    Run(
        &Store::get, [&](sqlite3_stmt* stmt) { BindKey(stmt, key); },
        [&](sqlite3_stmt* stmt) {
            if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) return;
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            result.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        });
    return result;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Write(key, [&](sqlite3_stmt* stmt) {
        sqlite3_bind_text(stmt, 2, value.empty() ? "" : value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

bool Prefs::HasKey(std::string_view key) {
    bool found = false;
    Run(
        &Store::get, [&](sqlite3_stmt* stmt) { BindKey(stmt, key); }, [&](sqlite3_stmt*) { found = true; });
    return found;
}

void Prefs::DeleteKey(std::string_view key) {
    if (RefusedForReadOnly(key, "deleted")) return;
    bool ok = Run(
        &Store::remove, [&](sqlite3_stmt* stmt) { BindKey(stmt, key); }, [](sqlite3_stmt*) {});
    if (!ok) {
        Log::Error("preference \"" + std::string(key) + "\" was not deleted");
        gStore.togetherFailed = true;
    }
}

} // namespace engine
