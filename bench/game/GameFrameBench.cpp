// bench game.frame_us_p50 / game.frame_us_p99: the cost of one headless frame of the game scene
// (spawning, tile motion, touch judging, score and bar) under autoplay, over the whole of the
// densest demo chart (the chart of any demo song with the most entries per second of its span).
// The demo songs are read from TESSALY_SONGS_DIR (the folder `tessaly-songs --out` wrote; ./dev
// bench sets it); without it they are made with tessaly-songs next to this program into a
// temporary folder.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/routine/Workers.h"
#include "engine/ui/EventSystem.h"
#include "game/pages/GamePages.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/net/ChartReader.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/SongFolder.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"

extern char** environ;

using namespace tessaly;
namespace fs = std::filesystem;

namespace {

// Runs tessaly-songs (built next to this program, in ../bin) into `out`.
bool MakeSongs(const fs::path& out) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path tool = self.parent_path().parent_path() / "bin" / "tessaly-songs";
    if (ec || !fs::exists(tool)) {
        std::fprintf(stderr, "bench_game_frame: no tessaly-songs next to this program\n");
        return false;
    }
    std::string toolArg = tool.string(), outFlag = "--out", outArg = out.string();
    char* args[] = {toolArg.data(), outFlag.data(), outArg.data(), nullptr};
    // Its progress lines go to stderr: stdout carries only the figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, toolArg.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Densest {
    std::optional<SongFolder> song;
    bool hard = false;
    double perSecond = 0;
    size_t entries = 0;
};

// Entries per second between a chart's first and last entry; 0 for a chart too short to say.
double PerSecond(const std::string& text, size_t& entries) {
    ChartResult chart = ChartReader::Read(text);
    entries = chart.entries.size();
    if (!chart.ok() || chart.entries.size() < 2) return 0;
    const double span = static_cast<double>(chart.entries.back().time - chart.entries.front().time) / 1000.0;
    return span > 0 ? static_cast<double>(chart.entries.size()) / span : 0;
}

Densest FindDensest(const fs::path& songsDir) {
    Densest best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(songsDir / "songs", ec)) {
        std::string error;
        auto song = SongFolder::Read(entry.path(), error);
        if (!song) continue;
        for (bool hard : {false, true}) {
            size_t entries = 0;
            const double rate = PerSecond(hard ? song->hardChart : song->easyChart, entries);
            if (rate > best.perSecond) best = {song, hard, rate, entries};
        }
    }
    return best;
}

} // namespace

int main() {
    engine::Log::SetMinLevel(engine::LogLevel::Error);
    // The player's data (profile, caches) goes to a temporary folder, not the working folder.
    const fs::path data = fs::temp_directory_path() / ("tessaly_bench_game_" + std::to_string(::getpid()));
    engine::Files::SetPersistentDataPath(data);
    engine::Prefs::Open(data / "prefs.sqlite");
    fs::path songsDir;
    fs::path made;
    if (const char* dir = std::getenv("TESSALY_SONGS_DIR"); dir && *dir) {
        songsDir = dir;
    } else {
        made = fs::temp_directory_path() / ("tessaly_bench_songs_" + std::to_string(::getpid()));
        if (!MakeSongs(made)) {
            std::fprintf(stderr, "bench_game_frame: could not make the demo songs\n");
            return 1;
        }
        songsDir = made;
    }
    Densest densest = FindDensest(songsDir);
    if (!densest.song) {
        std::fprintf(stderr, "bench_game_frame: no demo song with a chart in %s\n", songsDir.c_str());
        return 1;
    }
    const SongFolder& song = *densest.song;
    std::fprintf(stderr, "bench_game_frame: song %s, %s chart, %zu entries, %.2f a second\n", song.name.c_str(),
                 densest.hard ? "hard" : "easy", densest.entries, densest.perSecond);

    engine::HeadlessHost host(60);
    engine::AudioDevice::OpenVirtual(true);
    LocalizationManager::LoadLocalizedText("EN");
    GamePages::RegisterAll();

    // The chart is played as the run's only chart: with no hard chart values the run completes
    // after it, so every frame measured plays it.
    song.Apply();
    if (densest.hard) {
        SharedData::MusicNoteEasy = song.hardChart;
        SharedData::Delay = song.speedB;
        SharedData::TimeToArrive = song.timeArriveB;
        SharedData::CountButtonEasyLevel = song.countB;
    }
    SharedData::MusicNoteHard.clear();
    SharedData::DelayB = SharedData::TimeToArriveB = SharedData::CountButtonHardLevel = 0;

    engine::Node* shell = ShellScenes::BuildShell();
    auto clip = song.LoadClip();
    clip->WaitUntilDone(std::chrono::seconds(60));
    shell->GetComponent<engine::AudioSource>()->SetClip(clip);
    host.Step();
    SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
    AutoPlayer autoplay;
    host.StepUntil([] { return GamePage::Current() != nullptr; }, 300);
    host.Step(30);
    // The shell's sounds are made ahead on threads of their own; a player reaches a song long
    // after they are done, so the frames measured do not share the machine with them.
    engine::Workers::WaitUntilIdle(std::chrono::seconds(60), true);

    std::vector<double> us;
    const int limit = 60 * 60 * 15;
    for (int f = 0; f < limit && GamePage::Current() && !GamePage::Current()->lost(); ++f) {
        auto t0 = std::chrono::steady_clock::now();
        host.Step();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    const bool lost = GamePage::Current() && GamePage::Current()->lost();
    const int score = SharedData::LastCount;
    engine::Engine::Reset();
    engine::AudioDevice::Close();
    engine::Prefs::Close();
    if (!made.empty()) fs::remove_all(made);
    std::error_code ec;
    fs::remove_all(data, ec);
    if (us.empty() || lost) {
        std::fprintf(stderr, "bench_game_frame: the run %s\n", lost ? "was lost" : "did not start");
        return 1;
    }
    std::fprintf(stderr, "bench_game_frame: %zu frames, score %d\n", us.size(), score);
    std::sort(us.begin(), us.end());
    std::printf("bench game.frame_us_p50 %.1f us\n", us[us.size() / 2]);
    std::printf("bench game.frame_us_p99 %.1f us\n", us[us.size() * 99 / 100]);
    return 0;
}
