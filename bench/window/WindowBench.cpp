// What the game costs the machine in a window (software renderer, SDL's dummy sound driver; on
// Xvfb when there is no display), as a share of one core:
//   window.idle_menu_cpu_pct  the main menu after start-up, nobody touching it
//   window.song_cpu_pct       the densest demo song under autoplay
// The game runs as a child process (`tessaly --frames N`); each case runs twice, for a short and a
// long count of frames, and the figure is the difference of the child's CPU time (user + system,
// from wait4) over the difference of wall time, so start-up and shutdown cancel out.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FPS = 60;

struct Sample {
    double cpuSeconds = -1;
    double wallSeconds = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs the game with `args` and a fresh profile; the child's CPU and wall time.
Sample RunGame(const std::vector<std::string>& args) {
    Sample s;
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "tessaly";
    std::string dataTemplate = (fs::temp_directory_path() / "tessaly-window-bench-XXXXXX").string();
    if (!::mkdtemp(dataTemplate.data())) return s;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return s;
    if (pid == 0) {
        ::setenv("TESSALY_DATA_DIR", dataTemplate.c_str(), 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
        std::vector<char*> argv;
        std::string program = exe.string();
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        s.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        s.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::error_code ec;
    fs::remove_all(dataTemplate, ec);
    return s;
}

// Percent of a core between `shortFrames` and `longFrames` of the same run.
double CpuPercent(std::vector<std::string> args, int shortFrames, int longFrames) {
    auto with = [&](int frames) {
        std::vector<std::string> a = args;
        a.push_back("--frames");
        a.push_back(std::to_string(frames));
        return RunGame(a);
    };
    const Sample a = with(shortFrames);
    const Sample b = with(longFrames);
    if (a.cpuSeconds < 0 || b.cpuSeconds < 0 || b.wallSeconds <= a.wallSeconds) return -1;
    return 100.0 * (b.cpuSeconds - a.cpuSeconds) / (b.wallSeconds - a.wallSeconds);
}

// Notes a second over the chart's span; 0 when the file is not a chart.
double Density(const fs::path& chart) {
    std::ifstream in(chart);
    nlohmann::json notes = nlohmann::json::parse(in, nullptr, false);
    if (!notes.is_array() || notes.size() < 2) return 0;
    const double first = notes.front().value("time", 0.0);
    const double last = notes.back().value("time", 0.0);
    return last > first ? static_cast<double>(notes.size() - 1) * 1000.0 / (last - first) : 0;
}

fs::path DensestSong() {
    const char* songs = std::getenv("TESSALY_SONGS_DIR");
    if (!songs || !fs::is_directory(fs::path(songs) / "songs")) return {};
    fs::path densest;
    double best = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(songs) / "songs")) {
        const std::string name = entry.path().filename().string();
        for (const char* level : {"-easy.txt", "-hard.txt"}) {
            const double d = Density(entry.path() / (name + level));
            if (d > best) {
                best = d;
                densest = entry.path();
            }
        }
    }
    return densest;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        if (argc > 1) {
            std::fputs("bench_window: no display, even under xvfb-run\n", stderr);
            return 1;
        }
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", argv[0], "--under-xvfb",
               static_cast<char*>(nullptr));
        std::fputs("bench_window: no display and no xvfb-run: skipped\n", stderr);
        return 0;
    }
    int status = 0;
    // The menu opens about two seconds in (the start-up gate) and its music has faded in by
    // five; from there on nothing on it moves.
    const double menu = CpuPercent({}, 5 * FPS, 15 * FPS);
    if (menu < 0) {
        std::fputs("bench_window: the menu runs failed\n", stderr);
        status = 1;
    } else {
        std::printf("bench window.idle_menu_cpu_pct %.1f %%\n", menu);
    }
    const fs::path song = DensestSong();
    if (song.empty()) {
        std::fputs("bench_window: TESSALY_SONGS_DIR must name the demo songs (./dev bench sets it)\n", stderr);
        return 1;
    }
    // Tiles fall from the start button on: between 5 s and 25 s the song plays throughout.
    const double play = CpuPercent({"--song", song.string(), "--autoplay"}, 5 * FPS, 25 * FPS);
    if (play < 0) {
        std::fputs("bench_window: the song runs failed\n", stderr);
        status = 1;
    } else {
        std::printf("bench window.song_cpu_pct %.1f %%\n", play);
    }
    return status;
}
