#pragma once
// The song content on the headless host against servers on loopback: the reference server with a
// small content folder of real MP3s and charts, and a stub server whose answers a test chooses.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/routine/Workers.h"
#include "game/net/ClientIdentity.h"
#include "game/net/NetTestServers.h"
#include "game/net/TransportDriver.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/Utilities.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "game/state/StartupGate.h"
#include "game/state/TempProfile.h"
#include "server/GameServer.h"
#include "tools/Mp3.h"
#include "tools/Synth.h"

namespace tessaly::test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& file) {
    auto text = engine::Files::ReadAll(file);
    return text ? *text : std::string();
}

// A real MP3 of a sine tone, short enough to decode at once.
inline std::string ToneMp3(double seconds, double hertz) {
    std::vector<float> pcm(static_cast<std::size_t>(seconds * songs::Synth::SAMPLE_RATE));
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * hertz * i / songs::Synth::SAMPLE_RATE));
    return songs::EncodeMp3(pcm);
}

inline std::string Chart(int column) {
    return R"([{"time":1000,"elapsed":0,"column":)" + std::to_string(column) + R"(},{"time":1500,"elapsed":0,"column":0}])";
}

// A song as the reference server holds it in `content`: its audio, its easy and hard charts (one
// tile in `easyLane`, `hardLane`) and its song.json around `metaData`.
inline void WriteServerSong(const fs::path& content, const std::string& name, const std::string& audio, int easyLane,
                            int hardLane, const std::string& metaData) {
    WriteFile(content / ("tessaly/sound/Music-" + name + ".mp3"), audio);
    WriteFile(content / ("tessaly/notes/" + name + "-easy.txt"), Chart(easyLane));
    WriteFile(content / ("tessaly/notes/" + name + "-hard.txt"), Chart(hardLane));
    WriteFile(content / "songs" / name / "song.json",
              R"({"name":")" + name + R"(","type":"Music","format":"mp3","metaData":)" + metaData + "}");
}

// Song "6" of the tests that download a song only the server's catalog has.
constexpr const char* SONG_SIX_META = R"({"name":"F","title":"Six","currency":1,"timearrive":700,"count":2,)"
                                      R"("speed":1400,"countB":2,"timeArriveB":650,"speedB":1300})";

// Answers what the test put in `routes` (by path) and keeps every path asked for. A route can
// stop mid-body (it announces the whole length and closes after half) or stall there (it sends
// half and then nothing more until the stub goes away).
class StubServer {
public:
    struct Route {
        int status = 200;
        std::string body;
        bool closeMidBody = false;
        bool stallMidBody = false;
    };

    StubServer() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            Route route;
            bool found = false;
            {
                std::lock_guard lock(_mutex);
                _paths.push_back(req.path);
                _bodies.push_back(req.body);
                if (auto it = _routes.find(req.path); it != _routes.end()) {
                    route = it->second;
                    found = true;
                }
            }
            if (!found) {
                res.status = 404;
                res.set_content("<html><body>Not found</body></html>", "text/html");
                return;
            }
            res.status = route.status;
            if (route.stallMidBody) {
                auto body = std::make_shared<std::string>(route.body);
                res.set_content_provider(body->size(), "application/octet-stream",
                                         [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset == 0) return sink.write(body->data(), body->size() / 2);
                                             std::unique_lock lock(_mutex);
                                             _released.wait(lock, [this] { return _closing; });
                                             return false;
                                         });
            } else if (route.closeMidBody) {
                auto body = std::make_shared<std::string>(route.body);
                res.set_content_provider(body->size(), "application/octet-stream",
                                         [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset > 0) return false;   // the connection drops
                                             sink.write(body->data(), body->size() / 2);
                                             return true;
                                         });
            } else {
                res.set_content(route.body, "application/octet-stream");
            }
        };
        _server.Get(".*", handle);
        _server.Post(".*", handle);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // A stop before the listener runs is lost and the join would wait for ever.
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StubServer() {
        {
            std::lock_guard lock(_mutex);
            _closing = true;
        }
        _released.notify_all();
        _server.stop();
        _thread.join();
    }

    void Set(const std::string& path, Route route) {
        std::lock_guard lock(_mutex);
        _routes[path] = std::move(route);
    }
    std::vector<std::string> paths() {
        std::lock_guard lock(_mutex);
        return _paths;
    }
    std::vector<std::string> bodies() {
        std::lock_guard lock(_mutex);
        return _bodies;
    }
    int Count(const std::string& path) {
        int n = 0;
        for (const auto& p : paths()) n += p == path;
        return n;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

private:
    httplib::Server _server;
    int _port = 0;
    std::mutex _mutex;
    std::map<std::string, Route> _routes;
    std::vector<std::string> _paths;
    std::vector<std::string> _bodies;
    std::condition_variable _released;   // a stalled reply goes on when the stub closes
    bool _closing = false;
    std::thread _thread;
};


class ContentFixture : public ::testing::Test {
protected:
    // Frames are cheap and workers take what real time they need: a generous bound, never a
    // measure of speed.
    static constexpr int FRAME_BOUND = 3000000;

    void SetUp() override {
        root = profile.Path() / "server";
        content = root / "content";
        songAudio = ToneMp3(0.6, 440);
        WriteServerSong(content, "1", songAudio, 1, 2,
                        R"({"name":"A","title":"One","currency":1,"timearrive":800,"count":2,"speed":1550,)"
                        R"("countB":2,"timeArriveB":800,"speedB":1350})");
        SharedData::ApplicationPersistentDataPath = profile.Path().string();
        SharedData::AssetsCatalog.clear();
        SharedData::UnlockList.clear();
        SharedData::MusicNoteEasy.clear();
        SharedData::MusicNoteHard.clear();
        StartupGate::loadCatalogMusic = false;
        LocalizationManager::LoadLocalizedText("EN");
        engine::AudioDevice::OpenVirtual(true);
    }

    void TearDown() override {
        engine::Engine::Reset();
        engine::AudioDevice::Close();
        engine::Workers::Shutdown();
        server.reset();
        TransportDriver::SetServerAddress(Config::SERVER_ADDRESS);
        TransportDriver::SetServerPort(Config::SERVER_PORT);
        TransportDriver::SetServerLink(Config::SERVER_LINK);
        Utilities::SetContentBase(Config::CONTENT_LINK);
        Utilities::SetProbeUrl(Config::CONNECTIVITY_PROBE_LINK);
        LocalizationManager::LoadLocalizedText("EN");
    }

    // The reference server on ephemeral ports; the game's game server, content base and probe
    // point at it.
    void StartServer() {
        server::Options options;
        options.port = 0;
        options.httpPort = 0;
        options.data = root / "data";
        options.content = content;
        server = std::make_unique<server::GameServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        const std::string http = "http://127.0.0.1:" + std::to_string(server->HttpPort()) + "/";
        UseGameServer(server->SocketPort(), http + "tessaly/api/v1/");
        Utilities::SetContentBase(http);
        Utilities::SetProbeUrl(http + "generate_204");
    }
    void UseGameServer(int socketPort, const std::string& link) {
        TransportDriver::SetServerAddress("127.0.0.1");
        TransportDriver::SetServerPort(socketPort);
        TransportDriver::SetServerLink(link);
    }
    // Every server of the game points at `stub`.
    void UseStub(StubServer& stub) {
        UseGameServer(ClosedPort(), stub.base() + "tessaly/api/v1/");
        Utilities::SetContentBase(stub.base());
        Utilities::SetProbeUrl(stub.base() + "generate_204");
    }

    template <class Pred>
    bool StepUntil(Pred done) {
        return host.StepUntil(done, FRAME_BOUND);
    }

    TempProfile profile;
    engine::HeadlessHost host{60};
    fs::path root;
    fs::path content;
    std::string songAudio;
    std::unique_ptr<server::GameServer> server;
};

} // namespace tessaly::test
