// The server on PostgreSQL: the same answers as on SQLite, several server processes on one
// database, the database going away and coming back, and the schema's version row.
#include <libpq-fe.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/PostgresFixture.h"
#include "server/PostgresStore.h"
#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

json Register(int port) { return SocketExchange(port, {{"request", 1063}}); }

json Video(int port, const json& account) {
    return SocketExchange(port, {{"request", 1009},
                                 {"subRequest", 1056},
                                 {"account", {{"id", account["id"]}, {"credential", account["credential"]}}}});
}

// One SQL statement on the test's database; its first value, or "" (with the error) when it fails.
std::string Sql(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    else if (PQresultStatus(r) != PGRES_COMMAND_OK) out = std::string("error: ") + PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    return out;
}

class PostgresServerTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        TESSALY_START_POSTGRES(postgres);
        options.database = postgres.Url();
    }
    std::unique_ptr<GameServer> Another() {
        auto other = std::make_unique<GameServer>(options);
        std::string error;
        EXPECT_TRUE(other->Start(error)) << error;
        return other;
    }
    PostgresServer postgres;
};

TEST_F(PostgresServerTest, GuestsRegisterAuthenticateAndBuyAsOnSqlite) {
    Start();
    json a = Register(SocketPort())["account"], b = Register(SocketPort())["account"];
    ASSERT_TRUE(a.is_object() && b.is_object());
    EXPECT_NE(a["id"], b["id"]);
    EXPECT_EQ(a["gamerTag"], "Guest" + std::to_string(a["id"].get<int>()));
    EXPECT_EQ(a["credential"].get<std::string>().size(), 64u);

    struct Case {
        const char* name;
        std::string credential;
        int response;
    };
    std::string good = a["credential"];
    Case cases[] = {{"own credential", good, 100}, {"another guest's", b["credential"], -100}, {"empty", "", -100},
                    {"one digit off", good.substr(0, 63) + (good[63] == '0' ? "1" : "0"), -100}};
    for (const Case& c : cases)
        EXPECT_EQ(Video(SocketPort(), {{"id", a["id"]}, {"credential", c.credential}}).value("response", 0), c.response)
            << c.name;

    // A new guest has 20 gems: the cheapest coins product is within them, once.
    json products = SocketExchange(SocketPort(), {{"request", 40000}})["products"];
    ASSERT_TRUE(products.is_array());
    for (const json& p : products)
        if (p.value("category", "") == "coins" && p.value("price", 0.0) <= 20) {
            json bought = SocketExchange(SocketPort(), {{"request", 1009}, {"subRequest", 1116},
                                                        {"account", {{"id", a["id"]}, {"credential", good}}},
                                                        {"product", {{"sku", p["sku"]}}}});
            ASSERT_EQ(bought.value("response", 0), 100) << bought.dump();
            EXPECT_EQ(bought["account"].value("coins", -1), p.value("coins", 0));
            break;
        }
    // Only a salted hash is in the database, never the credential.
    EXPECT_EQ(Sql(postgres.Url(), "SELECT count(*) FROM accounts WHERE encode(credential_hash, 'hex') = '" + good +
                                      "' OR position(convert_to('" + good.substr(0, 16) + "', 'UTF8') IN credential_hash) > 0"
                                      " OR position(decode('" + good.substr(0, 16) + "', 'hex') IN credential_hash) > 0"),
              "0");
    EXPECT_EQ(Sql(postgres.Url(), "SELECT count(DISTINCT salt) FROM accounts"), "2");
}

TEST_F(PostgresServerTest, TheSchemaGetsItsVersionRowAndANewerOneIsRefused) {
    Start();
    EXPECT_EQ(Sql(postgres.Url(), "SELECT version FROM schema_version"), "1");
    json a = Register(SocketPort())["account"];
    server.reset();
    // A restart upgrades nothing and keeps every account.
    Start();
    EXPECT_EQ(Sql(postgres.Url(), "SELECT count(*) FROM schema_version"), "1");
    EXPECT_EQ(Video(SocketPort(), a).value("response", 0), 100);
    server.reset();

    Sql(postgres.Url(), "UPDATE schema_version SET version = 99");
    GameServer newer(options);
    std::string error;
    EXPECT_FALSE(newer.Start(error));
    EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
}

TEST_F(PostgresServerTest, TwoServersOnOneDatabaseGiveDistinctIdsAndShareTheVideoLimit) {
    Start();
    auto other = Another();
    const int ports[] = {SocketPort(), other->SocketPort()};

    // Guests registering on both servers at once.
    std::mutex mutex;
    std::vector<int> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                json a = Register(ports[(t + i) % 2]);
                std::lock_guard lock(mutex);
                ids.push_back(a.is_object() ? a["account"].value("id", 0) : 0);
            }
        });
    for (auto& t : threads) t.join();
    std::set<int> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(distinct.count(0), 0u);

    // One guest asks for videos on both servers at once: the limit (3) holds over both.
    json guest = Register(ports[0])["account"];
    std::atomic<int> allowed{0}, refused{0};
    threads.clear();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                int response = Video(ports[(t + i) % 2], guest).value("response", 0);
                (response == 100 ? allowed : refused)++;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(allowed.load(), options.videoLimit);
    EXPECT_EQ(refused.load(), 32 - options.videoLimit);
}

TEST_F(PostgresServerTest, TheDatabaseGoingAwayFailsRequestsUntilItIsBackAndLosesNoGuest) {
    Start();
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<json> acknowledged;
    std::atomic<int> failed{0};
    std::vector<std::thread> load;
    for (int t = 0; t < 4; ++t)
        load.emplace_back([&, t] {
            while (!stop) {
                json reply = t % 2 ? HttpExchange(HttpPort(), {{"request", 1063}}) : Register(SocketPort());
                ASSERT_TRUE(reply.is_object()) << "no reply: the server must answer while the database is away";
                if (reply.value("response", 0) == 100) {
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(reply["account"]);
                } else {
                    EXPECT_EQ(reply.value("response", 0), -100);
                    ++failed;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));   // a player's retry, not a flood
                }
            }
        });
    // Asks `done` (which may have effects: it is asked once a turn) until it says yes, within a
    // generous bound that is no measure of speed.
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { std::lock_guard lock(mutex); return acknowledged.size() >= 20; }));

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(postgres.Stop());
    // While it is away: -100 for writes and reads, 503 for the health check, and a log line.
    EXPECT_EQ(Register(SocketPort()).value("response", 0), -100);
    json some;
    {
        std::lock_guard lock(mutex);
        some = acknowledged.front();
    }
    EXPECT_EQ(Video(SocketPort(), some).value("response", 0), -100);
    EXPECT_EQ(Http(HttpPort(), "GET", "/healthz").status, 503);
    ASSERT_TRUE(waitFor([&] { return failed.load() >= 10; }));
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("database"), std::string::npos) << log;

    ASSERT_TRUE(postgres.Start());
    // Service comes back by itself, without a restart of the server.
    int before = failed;
    EXPECT_TRUE(waitFor([&] { return Register(SocketPort()).value("response", 0) == 100; }));
    EXPECT_EQ(Http(HttpPort(), "GET", "/healthz").status, 200);
    stop = true;
    for (auto& t : load) t.join();
    EXPECT_GE(failed.load(), before);

    // Every guest that was answered 100 is there, with its credential.
    std::set<int> ids;
    std::string list;
    for (const json& a : acknowledged) {
        ids.insert(a["id"].get<int>());
        list += (list.empty() ? "" : ",") + std::to_string(a["id"].get<int>());
        ASSERT_EQ(Video(SocketPort(), a).value("response", 0), 100) << a.dump();
    }
    EXPECT_EQ(ids.size(), acknowledged.size());
    EXPECT_EQ(Sql(postgres.Url(), "SELECT count(*) FROM accounts WHERE id IN (" + list + ")"),
              std::to_string(acknowledged.size()));
}

// A database that stops answering without closing anything (its host frozen): requests that need
// it are answered -100 once its deadline has passed, on both links, and every request that needs
// no database is answered as usual meanwhile, also with only one serving thread. Service comes
// back by itself once the database answers again.
TEST_F(PostgresServerTest, AFrozenDatabaseIsAnsweredMinus100WhileSongsAndProbesAreServed) {
    options.threads = 2;   // one thread accepts, one serves: a request stuck on it would stall all
    options.databaseTimeoutMs = 1000;
    Start();
    json account = Register(SocketPort())["account"];
    ASSERT_TRUE(account.is_object());
    ASSERT_EQ(Http(HttpPort(), "GET", "/healthz").status, 200);
    json video = {{"request", 1009}, {"subRequest", 1056},
                  {"account", {{"id", account["id"]}, {"credential", account["credential"]}}}};

    ::testing::internal::CaptureStderr();
    struct Thawed {
        PostgresServer& server;
        ~Thawed() { server.Thaw(); }
    } thawed{postgres};
    ASSERT_TRUE(postgres.Freeze());
    std::vector<std::thread> waiting;
    std::vector<json> replies(9);
    for (std::size_t i = 0; i < replies.size(); ++i)
        waiting.emplace_back([&, i] {
            switch (i % 3) {
            case 0: replies[i] = Register(SocketPort()); break;
            case 1: replies[i] = SocketExchange(SocketPort(), video); break;
            default: replies[i] = HttpExchange(HttpPort(), video); break;
            }
        });
    // Asks `done` until it says yes, within a generous bound that is no measure of speed.
    auto waitFor = [](auto done) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Http(HttpPort(), "GET", "/tessaly/notes/1-easy.txt").status, 200);
        EXPECT_TRUE(Http(HttpPort(), "GET", "/tessaly/sound/Music-1.mp3").body == audio1);
        EXPECT_EQ(Http(HttpPort(), "GET", "/generate_204").status, 200);
        EXPECT_EQ(Http(HttpPort(), "POST", "/json/").status, 200);
        EXPECT_EQ(Http(HttpPort(), "GET", "/metrics").status, 200);
        int health = Http(HttpPort(), "GET", "/healthz").status;
        EXPECT_TRUE(health == 200 || health == 503) << health;
        EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 10}}).value("response", 0), 100);
        EXPECT_EQ(HttpExchange(HttpPort(), {{"request", 1000}}).value("response", 0), 100);
    }
    for (auto& t : waiting) t.join();
    for (std::size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(replies[i].is_object() ? replies[i].value("response", 0) : 0, -100) << i << ": " << replies[i];
    EXPECT_TRUE(waitFor([&] { return Http(HttpPort(), "GET", "/healthz").status == 503; }));
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("database"), std::string::npos) << log;

    postgres.Thaw();
    EXPECT_TRUE(waitFor([&] { return Register(SocketPort()).value("response", 0) == 100; }));
    EXPECT_TRUE(waitFor([&] { return Http(HttpPort(), "GET", "/healthz").status == 200; }));
    // The videos given up while frozen may still have been counted once the database thawed, so
    // the first account can be at its hour's limit by now: a new guest's video shows the service.
    json fresh = Register(SocketPort())["account"];
    ASSERT_TRUE(fresh.is_object());
    video["account"] = {{"id", fresh["id"]}, {"credential", fresh["credential"]}};
    EXPECT_EQ(SocketExchange(SocketPort(), video).value("response", 0), 100);
}

// The database closing the server's connections while it stays up (an operator's
// pg_terminate_backend, a pooler's recycle) is no outage: the next statement of each connection
// fails, and is tried again at once on a new one. Neither the health check nor a read reports
// the database away meanwhile.
TEST_F(PostgresServerTest, ConnectionsTheDatabaseClosesAreReplacedWithoutAnOutage) {
    Start();
    json account = Register(SocketPort())["account"];
    ASSERT_TRUE(account.is_object());
    ASSERT_EQ(Http(HttpPort(), "GET", "/healthz").status, 200);
    ::testing::internal::CaptureStderr();
    ASSERT_NE(Sql(postgres.Url(), "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                  "WHERE application_name = 'tessaly-server'"),
              "0");
    // Past two health checks, so the check's own connection has met the close.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * PostgresStore::HEALTH_CHECK_MS + 500);
    int unhealthy = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (Http(HttpPort(), "GET", "/healthz").status != 200) ++unhealthy;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Video(SocketPort(), account).value("response", 0), 100);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(unhealthy, 0) << log;
    EXPECT_EQ(log.find("database unreachable"), std::string::npos) << log;
}

// A transaction the database refuses at its commit (here a deferred check of the test's own) is
// answered -100, and the log says what the commit ended as.
TEST_F(PostgresServerTest, ACommitTheDatabaseRefusesIsLoggedWithItsReason) {
    Start();
    ASSERT_EQ(Register(SocketPort()).value("response", 0), 100);
    ASSERT_EQ(Sql(postgres.Url(),
                  "CREATE FUNCTION refuse_at_commit() RETURNS trigger LANGUAGE plpgsql AS "
                  "$$BEGIN RAISE EXCEPTION 'no more guests today'; END$$;"
                  "CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON accounts "
                  "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_at_commit()"),
              "");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Register(SocketPort()).value("response", 0), -100);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no more guests today"), std::string::npos) << log;
    EXPECT_EQ(log.find("ended as \""), std::string::npos) << log;
    EXPECT_EQ(log.find("level=info msg=\"database: COMMIT"), std::string::npos) << log;
}

TEST_F(ServerFixture, ASecondServerOnTheSameSqliteFileIsRefused) {
    Start();
    json guest = Register(SocketPort())["account"];
    GameServer second(options);
    std::string error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find("another tessaly-server"), std::string::npos) << error;
    // The first one goes on serving; once it stops, the next one starts on the same file.
    EXPECT_EQ(Video(SocketPort(), guest).value("response", 0), 100);
    server.reset();
    Start();
    EXPECT_EQ(Video(SocketPort(), guest).value("response", 0), 100);
}

} // namespace
} // namespace tessaly::server::test
