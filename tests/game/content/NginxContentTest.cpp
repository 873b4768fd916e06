// Several machines: the song files come from nginx serving the song folder with the repository's
// own configuration (server/deploy/tessaly-nginx.conf), the API through it from the reference
// server. The game prepares a song through it as a player's copy does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/platform/Http.h"
#include "game/content/ContentFixture.h"
#include "game/pages/PlaySong.h"

using namespace tessaly;
using namespace tessaly::test;

namespace {

// nginx in the foreground, one process, with the repository's site file inside a main file of the
// test's own (temporary paths, no root needed).
class Nginx {
public:
    ~Nginx() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    // Empty when it started, else why not.
    std::string Start(const fs::path& site, const fs::path& songs, int apiPort, const fs::path& work) {
        auto text = engine::Files::ReadAll(site);
        if (!text) return "cannot read " + site.string();
        std::string conf = *text;
        _port = ClosedPort();
        const std::pair<std::string, std::string> edits[] = {
            {"listen 80;", "listen 127.0.0.1:" + std::to_string(_port) + ";"},
            {"root /var/lib/tessaly/songs;", "root " + fs::absolute(songs).string() + ";"},
            {"server 127.0.0.1:8080 ", "server 127.0.0.1:" + std::to_string(apiPort) + " "},
        };
        for (const auto& [from, to] : edits) {
            std::size_t at = conf.find(from);
            if (at == std::string::npos) return "the site file has no \"" + from + "\" any more";
            conf.replace(at, from.size(), to);
        }
        fs::create_directories(work);
        WriteFile(work / "site.conf", conf);
        const std::string w = work.string();
        WriteFile(work / "nginx.conf", "daemon off;\nmaster_process off;\npid " + w + "/nginx.pid;\nerror_log " + w +
                                           "/error.log warn;\nevents { worker_connections 64; }\nhttp {\n  access_log " +
                                           w + "/access.log;\n  client_body_temp_path " + w + "/body;\n  proxy_temp_path " +
                                           w + "/proxy;\n  fastcgi_temp_path " + w + "/fastcgi;\n  uwsgi_temp_path " + w +
                                           "/uwsgi;\n  scgi_temp_path " + w + "/scgi;\n  include " + w + "/site.conf;\n}\n");
        _log = work / "access.log";
        _pid = ::fork();
        if (_pid == 0) {
            std::string c = w + "/nginx.conf";
            ::execl(BINARY, BINARY, "-p", w.c_str(), "-c", c.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            if (engine::Http::Get(Base() + "generate_204").status > 0) return "";
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = 0;
                auto error = engine::Files::ReadAll(work / "error.log");
                return "nginx stopped: " + (error ? *error : std::string());
            }
            ::usleep(10000);
        }
        return "nginx did not answer";
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }
    std::string AccessLog() const {
        auto text = engine::Files::ReadAll(_log);
        return text ? *text : std::string();
    }
    static constexpr const char* BINARY = "/usr/sbin/nginx";

private:
    pid_t _pid = 0;
    int _port = 0;
    fs::path _log;
};

class NginxContentTest : public ContentFixture {
protected:
    void TearDown() override {
        PlaySong::End();
        ContentFixture::TearDown();
    }
};

} // namespace

TEST_F(NginxContentTest, TheGameDownloadsASongThroughTheDeployedNginx) {
    if (!fs::exists(Nginx::BINARY)) GTEST_SKIP() << "nginx is not installed (Debian's nginx package; ./dev test installs it)";
    const char* source = std::getenv("TESSALY_SOURCE_DIR");
    ASSERT_TRUE(source) << "TESSALY_SOURCE_DIR names the source tree (ctest sets it)";

    const std::string audio6 = ToneMp3(0.8, 587);
    WriteServerSong(content, "6", audio6, 0, 3, SONG_SIX_META);
    StartServer();
    Nginx nginx;
    std::string error = nginx.Start(fs::path(source) / "server/deploy/tessaly-nginx.conf", content, server->HttpPort(),
                                    root / "nginx");
    ASSERT_EQ(error, "");
    // Every HTTP address of the game points at nginx; the socket link stays on the server.
    UseGameServer(server->SocketPort(), nginx.Base() + "tessaly/api/v1/");
    Utilities::SetContentBase(nginx.Base());
    Utilities::SetProbeUrl(nginx.Base() + "generate_204");

    PlaySong::Options o;
    o.playSong = "6";
    o.autoplay = true;
    ASSERT_TRUE(PlaySong::Begin(o, true));
    ASSERT_TRUE(StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_PLAYGROUND_GAME; }));
    EXPECT_EQ(ReadFile(profile.Path() / "Assets/Music-6.mp3"), audio6);
    EXPECT_EQ(SharedData::MusicNoteEasy, Chart(0));
    EXPECT_EQ(SharedData::MusicNoteHard, Chart(3));

    // The files came from nginx, not from the server behind it.
    std::string log = nginx.AccessLog();
    for (const char* path : {"GET /tessaly/sound/Music-6.mp3 HTTP/1.1\" 200", "GET /tessaly/notes/6-easy.txt HTTP/1.1\" 200",
                             "GET /tessaly/notes/6-hard.txt HTTP/1.1\" 200"})
        EXPECT_NE(log.find(path), std::string::npos) << path << "\n" << log;
    EXPECT_EQ(server->GetMetrics().Text("").find("code=\"song\""), std::string::npos);

    // The API, the probe and the country lookup pass through to the server; nothing else of the
    // song folder is served.
    engine::HttpOptions form;
    form.contentType = "application/json";
    engine::HttpResult api = engine::Http::Post(nginx.Base() + "tessaly/api/v1/", R"(json={"request":1000})", form);
    ASSERT_TRUE(api.ok) << api.error;
    EXPECT_EQ(nlohmann::json::parse(api.body, nullptr, false).value("response", 0), 100);
    EXPECT_EQ(engine::Http::Get(nginx.Base() + "json/").body, R"({"countryCode":"IR"})");
    struct Case {
        const char* path;
        long status;
    };
    for (Case c : {Case{"generate_204", 200}, Case{"songs/6/song.json", 404}, Case{"store.json", 404},
                   Case{"tessaly/sound/../songs/6/song.json", 404}, Case{"metrics", 404}})
        EXPECT_EQ(engine::Http::Get(nginx.Base() + c.path).status, c.status) << c.path;
}
