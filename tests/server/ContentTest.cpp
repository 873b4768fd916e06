// The content folder: song files over HTTP, digests, and names that try to leave the folder.
#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

// Reads the content folder in two ways: HTTP GET on song paths, and the JSON requests 1125, which
// gives a file's digest and size, and 1042, which gives its bytes. A refused JSON request answers
// -100, a refused path 404 or 400. Some tests write files or links into the folder while the
// server runs, so they depend on it seeing the folder as it is now. The last test covers how the
// body of an HTTP API post is decoded.
TEST_F(ServerFixture, ServesSongFilesProbeAndCountry) {
    Start();
    HttpReply audio = Http(HttpPort(), "GET", "/tessaly/sound/Music-1.mp3");
    EXPECT_EQ(audio.status, 200);
    EXPECT_EQ(audio.body, audio1);
    EXPECT_NE(audio.headers.find("audio/mpeg"), std::string::npos);
    HttpReply easy = Http(HttpPort(), "GET", "/tessaly/notes/1-easy.txt");
    EXPECT_EQ(easy.status, 200);
    EXPECT_EQ(easy.body, R"([{"time":1000,"elapsed":0,"column":1}])");
    // The two charts differ only in column, 1 against 2, so a mix-up of the levels fails.
    EXPECT_EQ(Http(HttpPort(), "GET", "/tessaly/notes/1-hard.txt").body, R"([{"time":1000,"elapsed":0,"column":2}])");

    HttpReply probe = Http(HttpPort(), "GET", "/generate_204");
    EXPECT_EQ(probe.status, 200);
    EXPECT_FALSE(probe.body.empty());   // the game counts a probe as online only with a body

    for (const char* method : {"GET", "POST"}) {
        HttpReply country = Http(HttpPort(), method, "/json/", method == std::string("POST") ? "json=" : "");
        EXPECT_EQ(country.status, 200) << method;
        // Parsing without exceptions turns a bad body into a value that fails the comparison, and
        // the loop goes on. Whole objects are compared, so an extra member fails as well.
        EXPECT_EQ(json::parse(country.body, nullptr, false), json({{"countryCode", "DE"}})) << method;
    }
}

TEST_F(ServerFixture, RefusesNamesThatLeaveTheContentFolder) {
    Start();
    const std::string outside = (root / "secret.txt").string();
    // From the content folder, tessaly/../../secret.txt goes down one level and up two, so it ends
    // in the parent folder. The name after it is the same once its host and port are dropped.
    const char* names[] = {
        "../secret.txt",
        "tessaly/../../secret.txt",
        "127.0.0.1:8080/tessaly/../../secret.txt",
        "tessaly/sound/../../../secret.txt",
        "tessaly/sound/Music-9.mp3",                     // a link pointing outside
        "/etc/passwd",
        "tessaly/sound",                                 // a folder
        "tessaly/sound/Music-404.mp3",                   // missing
        "",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1125}, {"file", {{"name", name}}}}).value("response", 0), -100);
        EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1042}, {"asset", {{"name", name}}}}).value("response", 0), -100);
    }
    EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1125}, {"file", {{"name", outside}}}}).value("response", 0), -100);

    // %2e%2e is an encoded "..", which shows only after decoding. Other paths climb nowhere but
    // are not ones the server gives out: Music-01.mp3 must not pass for Music-1.mp3.
    const char* paths[] = {
        "/tessaly/sound/../../secret.txt", "/tessaly/sound/%2e%2e/%2e%2e/secret.txt", "/tessaly/sound/Music-01.mp3",
        "/tessaly/sound/Music-9.mp3",      "/tessaly/notes/1-medium.txt",             "/secret.txt",
        "/songs/1/song.json",
    };
    for (const char* path : paths) {
        HttpReply r = Http(HttpPort(), "GET", path);
        EXPECT_TRUE(r.status == 404 || r.status == 400) << path << " gave " << r.status;
        EXPECT_EQ(r.body.find("not for players"), std::string::npos) << path;
    }
}

TEST_F(ServerFixture, NeverServesTheAccountDatabase) {
    // Folders that lie one inside the other are refused at start.
    struct Layout {
        const char* name;
        fs::path data;
        fs::path content;
    };
    const Layout nested[] = {
        {"data inside content", content / "server-data", content},
        {"content inside data", root / "data", root / "data" / "songs"},
        {"the same folder", content, content},
        {"data inside content, named with dots", content / "tessaly" / ".." / "server-data", content},
    };
    for (const Layout& layout : nested) {
        SCOPED_TRACE(layout.name);
        Options o = options;
        o.data = layout.data;
        o.content = layout.content;
        // A local server on a copy of the options, so the fixture's own server and folders are
        // untouched for the second half.
        GameServer s(o);
        std::string error;
        EXPECT_FALSE(s.Start(error));
        // The message is checked too, so that a start that fails for another reason does not pass.
        EXPECT_NE(error.find("data folder"), std::string::npos) << error;
    }
    // The refusal must come before the store is opened, or the database would have been created
    // inside the content folder.
    EXPECT_FALSE(fs::exists(content / "server-data" / "accounts.sqlite3"));

    // Apart, the database is not served even when the content folder holds a link to it or the
    // same file under another name.
    Start();
    // Registering makes sure that the database exists and holds an account; the hard link below
    // needs an existing file.
    ASSERT_EQ(SocketExchange(SocketPort(), {{"request", 1063}}).value("response", 0), 100);
    fs::create_directory_symlink(options.data, content / "server-data");
    // A hard link has no target to resolve: its path really lies inside the folder, so comparing
    // resolved paths alone would let it through. The name fits the song pattern, so it is also
    // tried as asset 7 and over HTTP.
    fs::create_hard_link(options.data / "accounts.sqlite3", content / "tessaly/sound/Music-7.mp3");
    const char* names[] = {"server-data/accounts.sqlite3", "tessaly/sound/Music-7.mp3", "7"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1042}, {"asset", {{"name", name}}}}).value("response", 0), -100);
        EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1125}, {"file", {{"name", name}}}}).value("response", 0), -100);
    }
    EXPECT_EQ(Http(HttpPort(), "GET", "/tessaly/sound/Music-7.mp3").status, 404);
}

TEST_F(ServerFixture, ServesAChangedFileAfterItChanges) {
    Start();
    // This first read gives the server the chance to keep the old text, so a stale copy would show
    // in the second reply.
    EXPECT_EQ(Http(HttpPort(), "GET", "/tessaly/notes/1-easy.txt").body, R"([{"time":1000,"elapsed":0,"column":1}])");
    WriteFile(content / "tessaly/notes/1-easy.txt", R"([{"time":2000,"elapsed":0,"column":0},{"time":2500,"elapsed":0,"column":3}])");
    EXPECT_EQ(Http(HttpPort(), "GET", "/tessaly/notes/1-easy.txt").body,
              R"([{"time":2000,"elapsed":0,"column":0},{"time":2500,"elapsed":0,"column":3}])");
}

TEST_F(ServerFixture, HttpApiTakesTheGameFormAndFormEncodingAndRefusesOtherBodies) {
    Start();
    HttpReply game = Http(HttpPort(), "POST", "/tessaly/api/v1/", R"(json={"request":1000,"language":"FA","note":"سلام"})");
    EXPECT_EQ(game.status, 200);
    EXPECT_EQ(json::parse(game.body)["updateInfo"]["version"], 90);

    HttpReply form = Http(HttpPort(), "POST", "/tessaly/api/v1/", "json=%7B%22request%22%3A1000%7D",
                          "application/x-www-form-urlencoded");
    EXPECT_EQ(form.status, 200);
    EXPECT_EQ(json::parse(form.body)["response"], 100);

    // A name with "+" and "%" in it, over the socket link and in each form of the HTTP body: the
    // game's (JSON as it is), the same with the form type (as curl --data sends it) and truly
    // form-encoded.
    WriteFile(content / "tessaly/a+b%41.txt", "plus");
    // The name exposes a wrong decoding: treated as form data it would become "tessaly/a bA.txt",
    // a file the test never writes.
    const std::string hash = json({{"request", 1125}, {"file", {{"name", "tessaly/a+b%41.txt"}}}}).dump();
    EXPECT_EQ(SocketExchange(SocketPort(), json::parse(hash)).value("response", 0), 100);
    struct Body {
        const char* name;
        std::string body;
        const char* type;
    };
    // The second body has the form type but raw JSON, so the type alone does not tell how to read
    // it. In the third, %2541 decodes once to %41; a second decoding would give A.
    const Body bodies[] = {
        {"game", "json=" + hash, "application/json"},
        {"curl", "json=" + hash, "application/x-www-form-urlencoded"},
        {"form-encoded", "json=%7B%22file%22%3A%7B%22name%22%3A%22tessaly%2Fa%2Bb%2541.txt%22%7D%2C%22request%22%3A1125%7D",
         "application/x-www-form-urlencoded"},
    };
    for (const Body& b : bodies) {
        SCOPED_TRACE(b.name);
        HttpReply r = Http(HttpPort(), "POST", "/tessaly/api/v1/", b.body, b.type);
        EXPECT_EQ(r.status, 200);
        json reply = json::parse(r.body, nullptr, false);
        EXPECT_EQ(reply.value("response", 0), 100) << r.body;
        EXPECT_EQ(reply["file"]["size"], 4);
    }

    // JSON without "json=" in front is refused even though it is well formed.
    HttpReply bare = Http(HttpPort(), "POST", "/tessaly/api/v1/", R"({"request":1000})");
    EXPECT_EQ(bare.status, 400);
    HttpReply broken = Http(HttpPort(), "POST", "/tessaly/api/v1/", R"(json={"request":)");
    // Cut-off JSON fails at the HTTP level and still gets a JSON reply with the usual failure
    // code.
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(json::parse(broken.body)["response"], -100);
}

} // namespace
} // namespace tessaly::server::test
