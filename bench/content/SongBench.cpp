// bench song.ready_ms: the preparation screen for the longest demo song with its three files
// cached and the digest check against the reference server on loopback: from the scene's start to
// the start button shown (the clip fully loaded). Median of five runs.
// bench song.download_vs_curl: the same song's three files fetched cold by the screen (from the
// scene's start until the audio download is complete) against curl fetching the same three URLs
// in one run: curl's time / ours (1 = as fast as curl). Median of five of each.
// The demo songs are read from TESSALY_SONGS_DIR (./dev bench sets it).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/routine/Workers.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/content/WaitingPage.h"
#include "game/net/TransportDriver.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/Utilities.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "server/GameServer.h"

extern char** environ;

using namespace tessaly;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The song whose audio file is largest.
std::string Longest(const fs::path& songs) {
    std::string best;
    std::uintmax_t size = 0;
    for (const auto& e : fs::directory_iterator(songs / "tessaly/sound")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("Music-", 0) != 0 || e.file_size() <= size) continue;
        size = e.file_size();
        best = name.substr(6, name.size() - 10);
    }
    return best;
}

// Opens the screen for `song` with the data folder `data` and steps until the start button shows;
// the wall time in ms from the scene's start until `mark` first held, or -1 when the screen did
// not get ready within the frame bound.
double RunScreen(const fs::path& data, const std::string& song, const std::function<bool(WaitingPage&)>& mark) {
    engine::Files::SetPersistentDataPath(data);
    engine::Prefs::Open(data / "prefs.sqlite");
    SharedData::ApplicationPersistentDataPath = data.string();
    SharedData::MusicNameWithoutSuffix = song;
    double ms = -1;
    {
        engine::HeadlessHost host(60);
        ShellScenes::RegisterShellScenes();
        WaitingPage::Register();
        engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN);
        host.Step();
        const auto start = Clock::now();
        engine::SceneManager::Load(Config::PAGE_WAITING_SCENE);
        host.Step();
        auto* page = engine::Node::Find(Config::PAGE_WAITING_SCENE)->GetComponent<WaitingPage>();
        double marked = -1;
        const bool ready = host.StepUntil(
            [&] {
                if (marked < 0 && mark(*page)) marked = Ms(Clock::now() - start);
                return page->view().buttonStart->node()->activeSelf();
            },
            50000000);
        if (ready) ms = marked;
        engine::Engine::Reset();
    }
    engine::Prefs::Close();
    return ms;
}

// curl fetching the three URLs in one process; the wall time in ms.
double Curl(const std::vector<std::string>& urls) {
    std::vector<std::string> args = {"curl", "-s", "--fail"};
    for (const auto& u : urls) {
        args.push_back("-o");
        args.push_back("/dev/null");
        args.push_back(u);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = Ms(Clock::now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

} // namespace

int main() {
    engine::Log::SetMinLevel(engine::LogLevel::Error);
    const char* dir = std::getenv("TESSALY_SONGS_DIR");
    if (!dir || !*dir || !fs::exists(fs::path(dir) / "tessaly/sound")) {
        std::fprintf(stderr, "bench_song: set TESSALY_SONGS_DIR to a folder tessaly-songs --out wrote\n");
        return 1;
    }
    const fs::path songs = dir;
    const std::string song = Longest(songs);
    const fs::path work = fs::temp_directory_path() / ("tessaly_bench_song_" + std::to_string(::getpid()));
    fs::remove_all(work);

    server::Options options;
    options.port = 0;
    options.httpPort = 0;
    options.data = work / "server";
    options.content = songs;
    server::GameServer server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "bench_song: the reference server did not start: %s\n", error.c_str());
        return 1;
    }
    const std::string http = "http://127.0.0.1:" + std::to_string(server.HttpPort()) + "/";
    TransportDriver::SetServerAddress("127.0.0.1");
    TransportDriver::SetServerPort(server.SocketPort());
    TransportDriver::SetServerLink(http + "tessaly/api/v1/");
    Utilities::SetContentBase(http);
    Utilities::SetProbeUrl(http + "generate_204");

    engine::AudioDevice::OpenVirtual(true);
    LocalizationManager::LoadLocalizedText("EN");

    const std::string audio = "tessaly/sound/Music-" + song + ".mp3";
    const std::string easy = "tessaly/notes/" + song + "-easy.txt";
    const std::string hard = "tessaly/notes/" + song + "-hard.txt";
    std::vector<double> ready, ours, curl;
    for (int run = 0; run < 5; ++run) {
        const fs::path cached = work / ("cached" + std::to_string(run));
        fs::create_directories(cached / "Assets");
        fs::create_directories(cached / "UserData");
        fs::copy_file(songs / audio, cached / "Assets" / ("Music-" + song + ".mp3"));
        fs::copy_file(songs / easy, cached / "UserData" / (song + "-easy.txt"));
        fs::copy_file(songs / hard, cached / "UserData" / (song + "-hard.txt"));
        ready.push_back(RunScreen(cached, song, [](WaitingPage& p) { return p.view().buttonStart->node()->activeSelf(); }));

        const std::string complete = WaitingPage::PercentText(1);
        ours.push_back(RunScreen(work / ("cold" + std::to_string(run)), song,
                                 [&](WaitingPage& p) { return p.view().percent->text() == complete; }));
        curl.push_back(Curl({http + easy, http + hard, http + audio}));
    }
    engine::AudioDevice::Close();
    engine::Workers::Shutdown();
    server.Stop();
    fs::remove_all(work);
    for (const auto* list : {&ready, &ours, &curl})
        if (std::any_of(list->begin(), list->end(), [](double v) { return v < 0; })) {
            std::fprintf(stderr, "bench_song: a run did not finish\n");
            return 1;
        }
    std::fprintf(stderr, "bench_song: song %s, cold fetch %.1f ms, curl %.1f ms\n", song.c_str(), Median(ours),
                 Median(curl));
    std::printf("bench song.ready_ms %.1f ms\n", Median(ready));
    std::printf("bench song.download_vs_curl %.2f\n", Median(curl) / Median(ours));
    return 0;
}
