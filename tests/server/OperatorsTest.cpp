// What the operator sees: the metrics page, the health check, the log records, and the account
// database kept safe from a second server and from older files.
#include <sqlite3.h>

#include <map>
#include <regex>
#include <sstream>

#include "server/Log.h"
#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

// The metrics page as sample name with labels -> value; also checks that every line is a comment or
// a sample in the Prometheus text format.
std::map<std::string, double> Samples(const std::string& page) {
    std::map<std::string, double> samples;
    std::istringstream in(page);
    std::string line;
    // Group 1 is the name with its labels and group 4 the value:
    // `tessaly_refusals_total{cause="bad_frame"} 1` gives that name as key and 1 as value. A quote
    // or backslash inside a label value does not match. Being static, the pattern is compiled
    // once.
    static const std::regex sample(R"(([a-z_]+(\{[a-z_]+="[^"\\]*"(,[a-z_]+="[^"\\]*")*\})?) (-?[0-9.]+(e[+-]?[0-9]+)?))");
    while (std::getline(in, line)) {
        // Just these two comment forms are skipped, so a blank line or another comment fails the
        // match below.
        if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, sample)) << line;
        // A line that did not match has already failed the test without ending it, and leaves `m`
        // empty, so there is nothing to store.
        if (!m.empty()) samples[m[1]] = std::stod(m[4]);
    }
    return samples;
}

TEST_F(ServerFixture, MetricsCountRequestsByCodeAndLinkWithLatencyAndRefusals) {
    Start();
    // Keeps the account for the wrong-credential request below. With the next line it makes two
    // registrations, the 2 expected for code 1063.
    json guest = SocketExchange(SocketPort(), {{"request", 1063}})["account"];
    SocketExchange(SocketPort(), {{"request", 1063}});
    HttpExchange(HttpPort(), {{"request", 1041}});
    // A code of the peer's own never becomes a label of its own.
    SocketExchange(SocketPort(), {{"request", 777}, {"code\"}", "x"}});
    EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1009}, {"subRequest", 1056},
                                            {"account", {{"id", guest["id"]}, {"credential", "wrong"}}}})
                  .value("response", 0),
              -100);
    {
        Conn bad(SocketPort());
        // Ten bytes that form no valid frame, expected as one `bad_frame` refusal. Reading to the
        // end lets the server finish with this connection before the page is fetched.
        ASSERT_TRUE(bad.Send(std::string(10, '\x0b')));
        bad.ReadToEnd();
    }
    Http(HttpPort(), "GET", "/tessaly/sound/Music-1.mp3");

    HttpReply page = Http(HttpPort(), "GET", "/metrics");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.headers.find("text/plain"), std::string::npos);
    auto s = Samples(page.body);
    struct Case {
        const char* sample;
        double value;
    };
    // A request with a subRequest is labelled with both codes, `1009/1056`, and a song file counts
    // under `song` with its HTTP status in place of a reply code. The `+Inf` bucket holds every
    // request timed, so it equals the count.
    Case cases[] = {
        {R"(tessaly_requests_total{link="socket",code="1063",response="100"})", 2},
        {R"(tessaly_requests_total{link="http",code="1041",response="100"})", 1},
        {R"(tessaly_requests_total{link="socket",code="other",response="-100"})", 1},
        {R"(tessaly_requests_total{link="socket",code="1009/1056",response="-100"})", 1},
        {R"(tessaly_requests_total{link="http",code="song",response="200"})", 1},
        {R"(tessaly_request_duration_seconds_count{link="socket",code="1063"})", 2},
        {R"(tessaly_request_duration_seconds_bucket{link="socket",code="1063",le="+Inf"})", 2},
        {R"(tessaly_refusals_total{cause="bad_frame"})", 1},
        {R"(tessaly_refusals_total{cause="address_limit"})", 0},
        {R"(tessaly_database_errors_total)", 0},
    };
    for (const Case& c : cases) {
        // Presence is checked first because `s[...]` would insert a missing sample as 0, and the
        // rows expecting 0 would then pass without being on the page.
        ASSERT_TRUE(s.count(c.sample)) << c.sample << "\n" << page.body;
        EXPECT_EQ(s[c.sample], c.value) << c.sample;
    }
    // The page's own connection is open while it is made.
    EXPECT_GE(s[R"(tessaly_open_connections{link="http"})"], 1);
    // Buckets count up to the total.
    double last = 0;
    // Each bucket also includes the faster ones, so the numbers may not fall from one limit to the
    // next, and the last one holds both registrations.
    for (const char* le : {"0.0005", "0.001", "0.01", "0.1", "1", "10", "+Inf"}) {
        double n = s[std::string(R"(tessaly_request_duration_seconds_bucket{link="socket",code="1063",le=")") + le + "\"}"];
        EXPECT_GE(n, last) << le;
        last = n;
    }
    EXPECT_EQ(last, 2);

    EXPECT_EQ(Http(HttpPort(), "GET", "/healthz").status, 200);
}

TEST(LogRecord, IsKeyValuePairsWithQuotingAndNoCredential) {
    // As long as a real credential, 64 characters, and made of a letter that is also a hex digit.
    std::string credential(64, 'a');
    struct Case {
        const char* name;
        std::string record;
        std::string expected;
    };
    // Text stays bare unless it is empty or holds a space, a quote, an equals sign or a control
    // character. The expected strings are raw, so `\n` there is a backslash and an n: a record
    // stays on one line. A credential is replaced even when it is joined to other text, as in
    // `x[credential]`.
    Case cases[] = {
        {"plain words", LogRecord("info", "stopped", {}), "level=info msg=stopped"},
        {"spaces and quotes", LogRecord("warn", "said \"hi\" there", {{"peer", "socket 1.2.3.4:5"}}),
         R"(level=warn msg="said \"hi\" there" peer="socket 1.2.3.4:5")"},
        {"control characters", LogRecord("info", "a\nb\x01", {{"n", "7"}}), R"(level=info msg="a\nb\x01" n=7)"},
        {"an equals sign", LogRecord("info", "k=v", {}), R"(level=info msg="k=v")"},
        {"a credential", LogRecord("info", "got " + credential, {{"account", "x" + credential}}),
         R"(level=info msg="got [credential]" account=x[credential])"},
        {"an empty value", LogRecord("info", "", {{"why", ""}}), R"(level=info msg="" why="")"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.record, c.expected) << c.name;
}

// The first servers kept no version row; their file is upgraded in place and its guests stay.
TEST_F(ServerFixture, AnAccountFileWithoutAVersionRowIsUpgradedAndKeepsItsGuests) {
    Start();
    json guest = SocketExchange(SocketPort(), {{"request", 1063}})["account"];
    // The server has to let go of the file before the test changes it directly.
    server.reset();
    fs::path file = options.data / "accounts.sqlite3";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Without this table the file looks like one from a server that kept no version, while the
    // guest's row stays.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE schema_version", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    Start();
    // The guest made before the upgrade still logs in with the old credential.
    EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1009}, {"subRequest", 1056},
                                            {"account", {{"id", guest["id"]}, {"credential", guest["credential"]}}}})
                  .value("response", 0),
              100);
    int version = 0;
    // Opened read-only because the server is running on the same file.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // SQLite calls this once per row with the values as text, and returning 0 lets it go on. With
    // no row `version` stays 0 and the check below fails.
    sqlite3_exec(db, "SELECT version FROM schema_version", [](void* out, int, char** v, char**) {
        *static_cast<int*>(out) = std::atoi(v[0]);
        return 0;
    }, &version, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(version, 1);

    // A file from a newer server is left alone.
    server.reset();
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "UPDATE schema_version SET version = 5", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Built here instead of through the fixture's `Start()`, so that the failure and its error
    // text can be examined.
    GameServer newer(options);
    std::string error;
    EXPECT_FALSE(newer.Start(error));
    // The message must name the version found in the file, so the operator can tell why the server
    // did not start.
    EXPECT_NE(error.find("schema version 5"), std::string::npos) << error;
}

} // namespace
} // namespace tessaly::server::test
