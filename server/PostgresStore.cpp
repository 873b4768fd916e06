#include "server/PostgresStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "server/Credentials.h"
#include "server/Log.h"

namespace tessaly::server {

namespace {

using Clock = std::chrono::steady_clock;

struct ClearResult {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// The tables at each schema version; a database at an older version gets the steps after its own.
const char* const SCHEMA_STEPS[] = {
    "CREATE SEQUENCE IF NOT EXISTS guest_ids AS integer;"
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id integer PRIMARY KEY,"
    " gamer_tag text NOT NULL,"
    " salt bytea NOT NULL,"
    " credential_hash bytea NOT NULL,"
    " coins integer NOT NULL DEFAULT 0,"
    " gems integer NOT NULL DEFAULT 0,"
    " created_ms bigint NOT NULL);"
    // The rewarded videos of the last hour of each account, as times in ms.
    "CREATE TABLE IF NOT EXISTS video_windows (account_id integer PRIMARY KEY, times bigint[] NOT NULL);",
};
static_assert(std::size(SCHEMA_STEPS) == AccountStore::SCHEMA_VERSION);

// Servers starting together take turns at the schema (any number will do, if only ours use it).
constexpr const char* SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(7316500)";

// The statements every connection prepares, by name.
struct Named {
    const char* name;
    const char* sql;
};
const Named STATEMENTS[] = {
    {"register",
     "INSERT INTO accounts(id, gamer_tag, salt, credential_hash, coins, gems, created_ms)"
     " SELECT n, 'Guest' || n, $1, $2, 0, $3, $4 FROM (SELECT nextval('guest_ids')::integer AS n) AS next"
     " RETURNING id"},
    // One statement: the account's row is locked while its count is checked and the new time added,
    // so a second server counting the same account at once sees this one's time.
    {"video",
     "INSERT INTO video_windows AS w(account_id, times) VALUES($1, ARRAY[$3::bigint])"
     " ON CONFLICT (account_id) DO UPDATE"
     " SET times = array_append(ARRAY(SELECT t FROM unnest(w.times) AS t WHERE t > $2), $3::bigint)"
     " WHERE (SELECT count(*) FROM unnest(w.times) AS t WHERE t > $2) < $4"
     " RETURNING 1"},
    {"pay",
     "UPDATE accounts SET gems = gems - $2, coins = coins + $3 WHERE id = $1 AND gems >= $2"
     " RETURNING gamer_tag, coins, gems"},
    {"balance", "SELECT gamer_tag, coins, gems FROM accounts WHERE id = $1"},
    {"credential", "SELECT salt, credential_hash FROM accounts WHERE id = $1"},
};

std::string FirstLine(const char* message) {
    std::string s = message ? message : "";
    if (std::size_t end = s.find('\n'); end != std::string::npos) s.resize(end);
    return s.empty() ? "no message" : s;
}

} // namespace

// One libpq connection, used by one thread at a time. Connects (again) when asked while it has
// none, at most every RETRY_MS, so a database that is away costs one quick refusal now and then.
//
// Every statement has the store's deadline twice over: the database gives it up itself after that
// long (statement_timeout), and this side waits no longer than that and a second for its answer,
// then drops the connection: a database host that answers nothing at all (frozen, or its packets
// dropped) holds a thread for that long, never longer. TCP keepalives and tcp_user_timeout close
// a connection whose host has gone from the network while it idles.
class PgConnection {
public:
    struct Param {
        std::string value;
        bool binary = false;
    };

    // `prepare`: the statements are prepared at each connect (not for the connection that makes
    // the schema, which comes before the tables they name).
    PgConnection(PostgresStore& store, const std::string& url, bool prepare = true)
        : _store(store), _url(url), _prepare(prepare) {}
    ~PgConnection() { PQfinish(_conn); }

    // True when connected (connecting now if it is time to try).
    bool Ready() {
        if (_conn && PQstatus(_conn) == CONNECTION_OK) return true;
        auto now = Clock::now();
        // Once another connection of the store has reached the database again, every one tries at once.
        unsigned comeBacks = _store._comeBacks.load();
        if (now < _nextTry && comeBacks == _comeBacksSeen) return false;
        _comeBacksSeen = comeBacks;
        _nextTry = now + std::chrono::milliseconds(PostgresStore::RETRY_MS);
        _timedOut = false;
        PQfinish(_conn);
        int timeoutMs = _store._timeoutMs;
        std::string connectSeconds = std::to_string(std::max(2, (timeoutMs + 999) / 1000));
        std::string userTimeout = std::to_string(timeoutMs);
        // The URI's own settings win over these defaults (later keywords override earlier ones).
        const char* keys[] = {"connect_timeout", "application_name", "keepalives", "keepalives_idle",
                              "keepalives_interval", "keepalives_count", "tcp_user_timeout", "dbname", nullptr};
        const char* values[] = {connectSeconds.c_str(), "tessaly-server", "1", "10", "2", "3", userTimeout.c_str(),
                                _url.c_str(), nullptr};
        _conn = PQconnectdbParams(keys, values, 1);
        if (PQstatus(_conn) != CONNECTION_OK) {
            _store.Reached(false, FirstLine(PQerrorMessage(_conn)));
            PQfinish(_conn);
            _conn = nullptr;
            return false;
        }
        // The database's notices ("already exists, skipping") are not for the operator.
        PQsetNoticeProcessor(_conn, [](void*, const char*) {}, nullptr);
        // An answer goes out only once its commit is on disk, whatever the database's default.
        bool ok = Simple("SET synchronous_commit TO on", PGRES_COMMAND_OK);
        std::string limit = "SET statement_timeout TO " + std::to_string(timeoutMs);
        if (ok) ok = Simple(limit.c_str(), PGRES_COMMAND_OK);
        for (const Named& s : STATEMENTS)
            if (ok && _prepare)
                ok = Check(Wait(PQsendPrepare(_conn, s.name, s.sql, 0, nullptr), s.name), PGRES_COMMAND_OK, s.name);
        if (!ok) {
            PQfinish(_conn);
            _conn = nullptr;
            return false;
        }
        _store.Reached(true, "");
        return true;
    }
    // The next Ready tries at once (the connection was found broken by a statement that may be retried).
    void RetryNow() { _nextTry = {}; }
    bool Broken() const { return !_conn || PQstatus(_conn) != CONNECTION_OK; }
    // The database closed the connection itself (a restart), rather than leaving a statement
    // unanswered: worth one new connection at once.
    bool ClosedByDatabase() const { return Broken() && !_timedOut; }
    // While set, a connection found closed is not reported as the database being away: the caller
    // tries again at once on a new connection, whose own answer (or refusal) says so.
    void ExpectRetry(bool retry) { _retrying = retry; }

    // A statement without parameters; false (logged) unless it ends with `expect`.
    bool Simple(const char* sql, ExecStatusType expect) {
        return Check(Wait(_conn && PQsendQuery(_conn, sql), sql), expect, sql);
    }
    // A query without parameters; null (logged) unless it returns rows.
    Result Query(const char* sql) {
        Result r = Wait(_conn && PQsendQuery(_conn, sql), sql);
        return Check(r, PGRES_TUPLES_OK, sql) ? std::move(r) : nullptr;
    }

    // A prepared statement; null (logged) unless it ends with `expect`.
    Result Run(const char* name, const std::vector<Param>& params, ExecStatusType expect, bool binaryResult = false) {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& p : params) {
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        Result r = Wait(_conn && PQsendQueryPrepared(_conn, name, static_cast<int>(params.size()), values.data(),
                                                     lengths.data(), formats.data(), binaryResult ? 1 : 0),
                        name);
        return Check(std::move(r), expect, name) ? std::move(r) : nullptr;
    }

    bool Commit() {
        Result r = Wait(_conn && PQsendQuery(_conn, "COMMIT"), "COMMIT");
        if (!Check(r, PGRES_COMMAND_OK, "COMMIT")) return false;
        // A transaction that had failed answers COMMIT with ROLLBACK.
        if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0) return true;
        std::string ended = PQcmdStatus(r.get());
        _store.Failed("database: COMMIT ended as " + (ended.empty() ? std::string("no command") : ended) +
                      ": the transaction was rolled back");
        return false;
    }

private:
    // The last result of the statement just sent (`sent` false: it could not be sent), or null
    // when none came by the deadline: then the connection is dropped, since it may still be
    // busy with the statement.
    Result Wait(bool sent, const char* what) {
        if (!sent) return nullptr;
        auto deadline = Clock::now() + std::chrono::milliseconds(_store._timeoutMs + 1000);
        Result last;
        for (;;) {
            while (PQisBusy(_conn)) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) {
                    GiveUp(what);
                    return nullptr;
                }
                pollfd p{PQsocket(_conn), POLLIN, 0};
                int n = ::poll(&p, 1, static_cast<int>(left));
                if (n < 0 && errno != EINTR) {
                    GiveUp(what);
                    return nullptr;
                }
                if (n > 0 && !PQconsumeInput(_conn)) break;   // PQgetResult reports the error
            }
            PGresult* next = PQgetResult(_conn);
            if (!next) return last;
            // An error result is kept over what may follow it.
            if (!last || PQresultStatus(last.get()) != PGRES_FATAL_ERROR) last.reset(next);
            else PQclear(next);
            if (PQstatus(_conn) == CONNECTION_BAD) return last;
        }
    }

    void GiveUp(const char* what) {
        std::string why = std::string("no answer to ") + what + " within " + std::to_string(_store._timeoutMs + 1000) +
                          " ms; connection dropped";
        _store.Failed("database: " + why);
        PQfinish(_conn);
        _conn = nullptr;
        _timedOut = true;
        _store.Reached(false, why);
    }

    bool Check(const Result& r, ExecStatusType expect, const char* what) {
        if (r && PQresultStatus(r.get()) == expect) return true;
        if (!r && _timedOut) return false;   // GiveUp has said why
        std::string message = r ? PQresultErrorMessage(r.get()) : _conn ? PQerrorMessage(_conn) : "";
        _store.Failed(std::string("database: ") + what + " failed: " + FirstLine(message.c_str()));
        if (Broken() && !(_retrying && ClosedByDatabase()))
            _store.Reached(false, FirstLine(_conn ? PQerrorMessage(_conn) : "no connection"));
        return false;
    }

    PostgresStore& _store;
    const std::string& _url;
    const bool _prepare;
    unsigned _comeBacksSeen = 0;
    PGconn* _conn = nullptr;
    bool _timedOut = false;   // the connection was dropped for want of an answer
    bool _retrying = false;
    Clock::time_point _nextTry{};
};

std::unique_ptr<AccountStore> PostgresStore::Open(const std::string& url, std::string& error, int timeoutMs) {
    std::unique_ptr<PostgresStore> store(new PostgresStore(url, timeoutMs));
    {
        PgConnection setup(*store, store->_url, false);
        if (!setup.Ready()) {
            error = "cannot reach the PostgreSQL database (the log line above says why)";
            return nullptr;
        }
        // The schema is brought to this build's version in one transaction, one server at a time.
        bool ok = setup.Simple("BEGIN", PGRES_COMMAND_OK) && setup.Query(SCHEMA_LOCK) &&
                  setup.Simple("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)", PGRES_COMMAND_OK);
        Result current = ok ? setup.Query("SELECT coalesce(max(version), 0) FROM schema_version") : nullptr;
        int version = current && PQntuples(current.get()) == 1 ? std::atoi(PQgetvalue(current.get(), 0, 0)) : -1;
        if (version > SCHEMA_VERSION) {
            error = "the account database has schema version " + std::to_string(version) + ", newer than this server's " +
                    std::to_string(SCHEMA_VERSION) + "; run a newer tessaly-server";
            return nullptr;
        }
        ok = version >= 0;
        for (int v = version; ok && v < SCHEMA_VERSION; ++v) ok = setup.Simple(SCHEMA_STEPS[v], PGRES_COMMAND_OK);
        if (ok && version < SCHEMA_VERSION) {
            std::string set = "DELETE FROM schema_version; INSERT INTO schema_version VALUES(" +
                              std::to_string(SCHEMA_VERSION) + ")";
            ok = setup.Simple(set.c_str(), PGRES_COMMAND_OK);
        }
        if (!ok || !setup.Commit()) {
            error = "cannot prepare the account database (the log line above says why)";
            return nullptr;
        }
        if (version < SCHEMA_VERSION)
            Log("database: schema " + std::to_string(version) + " -> " + std::to_string(SCHEMA_VERSION));
    }
    for (int i = 0; i < WRITERS; ++i) {
        auto writer = std::make_unique<Writer>();
        writer->connection = std::make_unique<PgConnection>(*store, store->_url);
        store->_writers.push_back(std::move(writer));
    }
    for (auto& writer : store->_writers) {
        Writer* w = writer.get();
        PostgresStore* self = store.get();
        w->thread = std::thread([self, w] { self->WriterLoop(*w); });
    }
    store->_health = std::thread([self = store.get()] { self->HealthLoop(); });
    return store;
}

PostgresStore::PostgresStore(std::string url, int timeoutMs) : _url(std::move(url)), _timeoutMs(timeoutMs) {}

PostgresStore::~PostgresStore() { Stop(); }

void PostgresStore::Stop() {
    {
        std::lock_guard lock(_healthMutex);
        _healthStopping = true;
    }
    _healthWake.notify_all();
    if (_health.joinable()) _health.join();
    for (auto& w : _writers) {
        {
            std::lock_guard lock(w->mutex);
            w->stopping = true;
        }
        w->queued.notify_all();
    }
    for (auto& w : _writers)
        if (w->thread.joinable()) w->thread.join();
}

void PostgresStore::Reached(bool reachable, const std::string& why) {
    if (!reachable) ++_failures;
    _healthy = reachable;
    if (_reachable.exchange(reachable) == reachable) return;
    if (reachable) ++_comeBacks;
    if (reachable) Log("info", "database reachable again", {});
    else Log("error", "database unreachable", {{"why", why}});
}

void PostgresStore::Failed(const std::string& line) {
    CountError();
    Log("error", line, {});
}

void PostgresStore::Queue(std::size_t writer, Write write) {
    Writer& w = *_writers[writer % _writers.size()];
    {
        std::unique_lock lock(w.mutex);
        if (!w.stopping) {
            w.queue.push_back(std::move(write));
            lock.unlock();
            w.queued.notify_one();
            return;
        }
    }
    Log("database: a write came after the store stopped; refused");
    write.finish(false);
}

void PostgresStore::WriterLoop(Writer& w) {
    for (;;) {
        std::deque<Write> group;
        {
            std::unique_lock lock(w.mutex);
            w.queued.wait(lock, [&w] { return w.stopping || !w.queue.empty(); });
            if (w.queue.empty()) return;   // stopping, and nothing left to write
            // Everything that came while the last group was being committed goes into this one.
            std::size_t n = std::min(w.queue.size(), MAX_GROUP);
            group.insert(group.end(), std::make_move_iterator(w.queue.begin()),
                         std::make_move_iterator(w.queue.begin() + static_cast<std::ptrdiff_t>(n)));
            w.queue.erase(w.queue.begin(), w.queue.begin() + static_cast<std::ptrdiff_t>(n));
        }
        Commit(*w.connection, group);
    }
}

// Runs group[from, from + count) in one transaction; true when it committed.
bool PostgresStore::RunInTransaction(PgConnection& c, std::deque<Write>& group, std::size_t from, std::size_t count) {
    if (!c.Simple("BEGIN", PGRES_COMMAND_OK)) {
        // A connection the database closed while it was idle (a restart) shows at the first
        // statement: nothing was written yet, so one new connection may try again at once.
        if (!c.ClosedByDatabase()) return false;
        c.RetryNow();
        if (!c.Ready() || !c.Simple("BEGIN", PGRES_COMMAND_OK)) return false;
    }
    for (std::size_t i = from; i < from + count; ++i)
        if (!group[i].run(c)) {
            if (!c.Broken()) c.Simple("ROLLBACK", PGRES_COMMAND_OK);
            return false;
        }
    return c.Commit();
}

void PostgresStore::Commit(PgConnection& c, std::deque<Write>& group) {
    if (!c.Ready()) {
        CountError();
        Log("error", "database unavailable: writes answered as failed", {{"writes", std::to_string(group.size())}});
        for (Write& w : group) w.finish(false);
        return;
    }
    if (RunInTransaction(c, group, 0, group.size())) {
        for (Write& w : group) w.finish(true);
        return;
    }
    // One write that failed takes its whole transaction with it: each write of the group gets a
    // transaction of its own, so the others still go through. (A commit that failed because the
    // connection broke is not retried: it may have committed, and the write would happen twice.)
    if (group.size() == 1 || c.Broken()) {
        Log("database: a transaction of " + std::to_string(group.size()) +
            " writes did not commit; every one of them is answered as failed");
        for (Write& w : group) w.finish(false);
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) group[i].finish(!c.Broken() && RunInTransaction(c, group, i, 1));
}

namespace {

std::string Bytes(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace

void PostgresStore::RegisterGuest(std::function<void(std::optional<Account>)> done) {
    auto made = Credential::Make();
    if (!made) {
        Log("register: no random bytes available");
        return done(std::nullopt);
    }
    auto account = std::make_shared<Account>();
    account->credential = made->text;
    account->gems = WELCOME_GEMS;
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<PgConnection::Param> params = {{Bytes(made->salt.data(), made->salt.size()), true},
                                               {Bytes(made->digest.data(), made->digest.size()), true},
                                               {std::to_string(account->gems)},
                                               {std::to_string(now)}};
    Queue(_nextWriter++, {[account, params](PgConnection& c) {
                              Result r = c.Run("register", params, PGRES_TUPLES_OK);
                              if (!r || PQntuples(r.get()) != 1) return false;
                              account->id = std::atoi(PQgetvalue(r.get(), 0, 0));
                              account->gamerTag = "Guest" + std::to_string(account->id);
                              return account->id > 0;
                          },
                          [account, done = std::move(done)](bool committed) {
                              if (committed) return done(*account);
                              done(std::nullopt);
                          }});
}

void PostgresStore::CountVideo(std::int32_t id, std::int64_t nowMs, int limit, std::function<void(Video)> done) {
    if (limit <= 0) return done(Video::OverLimit);
    auto result = std::make_shared<Video>(Video::Failed);
    std::vector<PgConnection::Param> params = {
        {std::to_string(id)}, {std::to_string(nowMs - VIDEO_WINDOW_MS)}, {std::to_string(nowMs)}, {std::to_string(limit)}};
    Queue(static_cast<std::size_t>(id), {[result, params](PgConnection& c) {
                                             Result r = c.Run("video", params, PGRES_TUPLES_OK);
                                             if (!r) return false;
                                             *result = PQntuples(r.get()) == 1 ? Video::Allowed : Video::OverLimit;
                                             return true;
                                         },
                                         [result, done = std::move(done)](bool committed) {
                                             if (!committed) Log("video count: not stored; refused");
                                             done(committed ? *result : Video::Failed);
                                         }});
}

void PostgresStore::BuyWithGems(std::int32_t id, std::int32_t priceGems, std::int32_t coins,
                                std::function<void(Purchase, const Account&)> done) {
    struct Outcome {
        Purchase purchase = Purchase::Failed;
        Account after;
    };
    auto outcome = std::make_shared<Outcome>();
    Queue(static_cast<std::size_t>(id),
          {[outcome, id, priceGems, coins](PgConnection& c) {
               Result paid = c.Run("pay", {{std::to_string(id)}, {std::to_string(priceGems)}, {std::to_string(coins)}},
                                   PGRES_TUPLES_OK);
               if (!paid) return false;
               bool done = PQntuples(paid.get()) == 1;
               Result row = done ? std::move(paid) : c.Run("balance", {{std::to_string(id)}}, PGRES_TUPLES_OK);
               if (!row || PQntuples(row.get()) != 1) return false;
               outcome->after.id = id;
               outcome->after.gamerTag = PQgetvalue(row.get(), 0, 0);
               outcome->after.coins = std::atoi(PQgetvalue(row.get(), 0, 1));
               outcome->after.gems = std::atoi(PQgetvalue(row.get(), 0, 2));
               outcome->purchase = done ? Purchase::Done : Purchase::NotEnoughGems;
               return true;
           },
           [outcome, done = std::move(done)](bool committed) {
               if (!committed) Log("purchase: not stored; refused");
               done(committed ? outcome->purchase : Purchase::Failed, outcome->after);
           }});
}

// A reader connection for one call; back to the pool afterwards.
struct PostgresStore::Lease {
    PostgresStore& store;
    std::unique_ptr<PgConnection> c;
    explicit Lease(PostgresStore& s) : store(s), c(s.TakeReader()) {}
    ~Lease() { store.GiveReader(std::move(c)); }
};

std::unique_ptr<PgConnection> PostgresStore::TakeReader() {
    std::lock_guard lock(_poolMutex);
    if (_pool.empty()) return std::make_unique<PgConnection>(*this, _url);
    auto c = std::move(_pool.back());
    _pool.pop_back();
    return c;
}

void PostgresStore::GiveReader(std::unique_ptr<PgConnection> connection) {
    std::lock_guard lock(_poolMutex);
    _pool.push_back(std::move(connection));
}

namespace {

// Runs a read; a connection found closed by the database (it restarted while this one idled) gets
// one new try at once, since a read can always be asked again.
template <class Read>
Result ReadOnce(PgConnection& c, Read read) {
    if (!c.Ready()) return nullptr;
    // A connection that outlived a restart of the database fails its first statement; that is no
    // news of the database until the new connection has been tried (a health check would
    // otherwise answer 503 for a moment after the database is back).
    c.ExpectRetry(true);
    Result r = read(c);
    c.ExpectRetry(false);
    if (r || !c.ClosedByDatabase()) return r;
    c.RetryNow();
    return c.Ready() ? read(c) : nullptr;
}

} // namespace

AccountStore::Auth PostgresStore::Authenticate(std::int32_t id, const std::string& credential) {
    Lease lease(*this);
    Result r = ReadOnce(*lease.c, [id](PgConnection& c) {
        return c.Run("credential", {{std::to_string(id)}}, PGRES_TUPLES_OK, true);
    });
    std::vector<unsigned char> salt, stored;
    if (!r) {
        Credential::Matches(salt, stored, credential);   // the same time as an answer
        return Auth::Failed;
    }
    if (PQntuples(r.get()) == 1) {
        auto* s = reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), 0, 0));
        auto* h = reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), 0, 1));
        salt.assign(s, s + PQgetlength(r.get(), 0, 0));
        stored.assign(h, h + PQgetlength(r.get(), 0, 1));
    }
    return Credential::Matches(salt, stored, credential) ? Auth::Ok : Auth::Refused;
}

std::optional<AccountStore::Account> PostgresStore::Find(std::int32_t id) {
    Lease lease(*this);
    Result r = ReadOnce(*lease.c, [id](PgConnection& c) { return c.Run("balance", {{std::to_string(id)}}, PGRES_TUPLES_OK); });
    if (!r || PQntuples(r.get()) != 1) return std::nullopt;
    Account a;
    a.id = id;
    a.gamerTag = PQgetvalue(r.get(), 0, 0);
    a.coins = std::atoi(PQgetvalue(r.get(), 0, 1));
    a.gems = std::atoi(PQgetvalue(r.get(), 0, 2));
    return a;
}

bool PostgresStore::Healthy() { return _healthy.load(); }

void PostgresStore::HealthLoop() {
    PgConnection c(*this, _url);
    std::unique_lock lock(_healthMutex);
    while (!_healthStopping) {
        lock.unlock();
        unsigned failures = _failures.load();
        bool answered = ReadOnce(c, [](PgConnection& c) { return c.Query("SELECT 1"); }) != nullptr;
        // A statement that failed meanwhile knows better than this answer from before it.
        if (!answered || _failures.load() == failures) _healthy = answered;
        lock.lock();
        _healthWake.wait_for(lock, std::chrono::milliseconds(HEALTH_CHECK_MS), [this] { return _healthStopping; });
    }
}

} // namespace tessaly::server
