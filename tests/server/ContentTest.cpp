// The content folder: song files over HTTP, digests, and names that try to leave the folder.
#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

TEST_F(ServerFixture, ServesSongFilesProbeAndCountry) {
    Start();
    HttpReply audio = Http(HttpPort(), "GET", "/tessaly/sound/Music-1.mp3");
    EXPECT_EQ(audio.status, 200);
    EXPECT_EQ(audio.body, audio1);
    EXPECT_NE(audio.headers.find("audio/mpeg"), std::string::npos);
    HttpReply easy = Http(HttpPort(), "GET", "/tessaly/notes/1-easy.txt");
    EXPECT_EQ(easy.status, 200);
    EXPECT_EQ(easy.body, R"([{"time":1000,"elapsed":0,"column":1}])");
    EXPECT_EQ(Http(HttpPort(), "GET", "/tessaly/notes/1-hard.txt").body, R"([{"time":1000,"elapsed":0,"column":2}])");

    HttpReply probe = Http(HttpPort(), "GET", "/generate_204");
    EXPECT_EQ(probe.status, 200);
    EXPECT_FALSE(probe.body.empty());   // the game counts a probe as online only with a body

    for (const char* method : {"GET", "POST"}) {
        HttpReply country = Http(HttpPort(), method, "/json/", method == std::string("POST") ? "json=" : "");
        EXPECT_EQ(country.status, 200) << method;
        EXPECT_EQ(json::parse(country.body, nullptr, false), json({{"countryCode", "DE"}})) << method;
    }
}

TEST_F(ServerFixture, RefusesNamesThatLeaveTheContentFolder) {
    Start();
    const std::string outside = (root / "secret.txt").string();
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

TEST_F(ServerFixture, ServesAChangedFileAfterItChanges) {
    Start();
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

    HttpReply bare = Http(HttpPort(), "POST", "/tessaly/api/v1/", R"({"request":1000})");
    EXPECT_EQ(bare.status, 400);
    HttpReply broken = Http(HttpPort(), "POST", "/tessaly/api/v1/", R"(json={"request":)");
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(json::parse(broken.body)["response"], -100);
}

} // namespace
} // namespace tessaly::server::test
