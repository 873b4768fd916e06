// bench startup.first_frame_ms: from the start of the program to the first drawn frame of the
// splash, headless (the pages registered, the splash scene built, its first frame run and drawn
// offscreen at 1080 x 1920).
// bench startup.menu_ms: from the start of the program to the first frame of the main menu
// against the reference server on loopback, on a first launch (an empty profile: the guest
// registration, the update check and the gate included). The headless clock is virtual, so the
// gate's fixed 1500 ms costs no wall time here and nothing needs subtracting.
// Each figure is the median of several runs, each in a fresh process (this program started again
// with --child), so nothing is warm from an earlier run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/render/Renderer.h"
#include "engine/routine/Workers.h"
#include "game/net/APIs.h"
#include "game/net/TransportDriver.h"
#include "game/pages/GamePages.h"
#include "game/shell/SharedResources.h"
#include "game/shell/Utilities.h"
#include "game/state/Config.h"
#include "server/GameServer.h"

using namespace tessaly;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const Clock::time_point gStart = Clock::now();   // as early as this program can note it

double MsSinceStart() { return std::chrono::duration<double, std::milli>(Clock::now() - gStart).count(); }

fs::path FreshFolder(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("tessaly-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// One run in this process; returns the figure in ms, or a negative number when it failed.
double Child(const std::string& which) {
    engine::Log::SetMinLevel(engine::LogLevel::Error);
    const fs::path data = FreshFolder("profile");
    engine::Files::SetPersistentDataPath(data);
    engine::Prefs::Open(data / "prefs.sqlite");
    std::unique_ptr<server::GameServer> server;
    const fs::path serverRoot = FreshFolder("server");
    if (which == "menu") {
        server::Options options;
        options.port = 0;
        options.httpPort = 0;
        options.data = serverRoot / "data";
        options.content = serverRoot / "content";
        fs::create_directories(options.content);
        server = std::make_unique<server::GameServer>(options);
        std::string error;
        if (!server->Start(error)) {
            std::fprintf(stderr, "bench_startup: the server did not start: %s\n", error.c_str());
            return -1;
        }
    }
    const std::string http = server ? "http://127.0.0.1:" + std::to_string(server->HttpPort()) : "http://127.0.0.1:9";
    TransportDriver::SetServerAddress("127.0.0.1");
    TransportDriver::SetServerPort(server ? server->SocketPort() : 9);
    TransportDriver::SetServerLink(http + "/tessaly/api/v1/");
    Utilities::SetProbeUrl(http + "/generate_204");

    engine::AudioDevice::OpenVirtual(true);
    engine::HeadlessHost host(60);
    GamePages::RegisterAll();
    engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN);
    double ms = -1;
    if (which == "first") {
        auto offscreen = engine::Renderer::CreateOffscreen();
        host.Step();
        offscreen->RenderFrame();
        ms = MsSinceStart();
    } else {
        // At most a minute of frames; workers get the time they need between frames.
        for (int frame = 0; frame < 3600; ++frame) {
            host.Step();
            if (engine::SceneManager::ActiveSceneName() == Config::PAGE_MAIN_MENU) {
                ms = MsSinceStart();
                break;
            }
            if (SharedResources::CURRENT_PAGE.empty()) std::this_thread::yield();
        }
    }
    engine::Engine::Reset();
    engine::AudioDevice::Close();
    APIs::StopCountryRefresh();
    engine::Workers::Shutdown();
    server.reset();
    engine::Prefs::Close();
    fs::remove_all(data);
    fs::remove_all(serverRoot);
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") {
        double ms = Child(argv[2]);
        std::printf("%.3f\n", ms);
        return ms < 0 ? 1 : 0;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    int status = 0;
    for (const char* which : {"first", "menu"}) {
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i) {
            std::string command = "'" + self + "' --child " + which;
            FILE* child = ::popen(command.c_str(), "r");
            double ms = -1;
            if (child) {
                if (std::fscanf(child, "%lf", &ms) != 1) ms = -1;
                if (::pclose(child) != 0) ms = -1;
            }
            if (ms < 0) {
                std::fprintf(stderr, "bench_startup: a %s run failed\n", which);
                status = 1;
                break;
            }
            runs.push_back(ms);
        }
        if (runs.empty()) continue;
        std::printf("bench startup.%s %.1f ms\n", std::string(which) == "first" ? "first_frame_ms" : "menu_ms",
                    Median(runs));
    }
    return status;
}
