// Output latency figures of the game itself, printed as `bench <name> <value> <unit>`:
//   audio.output_block_ms    the output block the sound card actually gave the game (asked for
//                            the stored block, 256 frames by default), in ms at the card's rate
//   audio.underruns_per_min  times the output ran dry per minute while the densest demo chart
//                            plays under autoplay in a window (software renderer; on Xvfb when
//                            there is no display)
// The game runs as a child process (`tessaly --song DIR --autoplay`), so the figures are those of
// the real window, device and mixer; they are read from its log lines.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

constexpr int PLAY_SECONDS = 90;
constexpr int FPS = 60;

// Notes a second over the chart's span; 0 when the file is not a chart.
double Density(const fs::path& chart) {
    std::ifstream in(chart);
    nlohmann::json notes = nlohmann::json::parse(in, nullptr, false);
    if (!notes.is_array() || notes.size() < 2) return 0;
    const double first = notes.front().value("time", 0.0);
    const double last = notes.back().value("time", 0.0);
    return last > first ? static_cast<double>(notes.size() - 1) * 1000.0 / (last - first) : 0;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Run {
    std::string driver;
    int rate = 0;
    int block = 0;
    int asked = 0;
    long long underruns = -1;
    double seconds = 0;
    int status = 0;
};

// Plays `song` in a window for `seconds` and reads the game's audio log lines.
Run PlayInWindow(const fs::path& song, const std::string& audioDriver, double seconds) {
    Run run;
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "tessaly";
    std::string dataTemplate = (fs::temp_directory_path() / "tessaly-latency-XXXXXX").string();
    const char* data = ::mkdtemp(dataTemplate.data());
    if (!data) return run;
    std::string command = "SDL_RENDER_DRIVER=software TESSALY_DATA_DIR=" + Quote(data) + " " +
                          (audioDriver.empty() ? "" : "SDL_AUDIODRIVER=" + audioDriver + " ") + Quote(exe.string()) +
                          " --song " + Quote(song.string()) + " --autoplay --frames " +
                          std::to_string(static_cast<int>(seconds * FPS)) + " 2>&1";
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && std::system("command -v xvfb-run >/dev/null 2>&1") == 0)
        command = "xvfb-run -a -s '-screen 0 1280x1024x24' sh -c " + Quote(command);
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return run;
    const std::regex opened(R"(playing through SDL (\S+), (\d+) Hz, (\d+)-frame blocks \(asked for (\d+)\))");
    const std::regex closed(R"(Audio: (\d+) underruns in ([0-9.]+) s of output)");
    char line[4096];
    while (std::fgets(line, sizeof line, child)) {
        std::cmatch m;
        if (std::regex_search(line, m, opened)) {
            run.driver = m[1];
            run.rate = std::stoi(m[2]);
            run.block = std::stoi(m[3]);
            run.asked = std::stoi(m[4]);
        } else if (std::regex_search(line, m, closed)) {
            run.underruns = std::stoll(m[1]);
            run.seconds = std::stod(m[2]);
        }
    }
    run.status = ::pclose(child);
    std::error_code ec;
    fs::remove_all(data, ec);
    return run;
}

} // namespace

int main() {
    const char* songsEnv = std::getenv("TESSALY_SONGS_DIR");
    if (!songsEnv || !fs::is_directory(fs::path(songsEnv) / "songs")) {
        std::fprintf(stderr, "bench_latency: TESSALY_SONGS_DIR must name the demo songs (./dev bench sets it)\n");
        return 1;
    }
    fs::path densest;
    double best = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(songsEnv) / "songs")) {
        const std::string name = entry.path().filename().string();
        for (const char* level : {"-easy.txt", "-hard.txt"}) {
            const double d = Density(entry.path() / (name + level));
            if (d > best) {
                best = d;
                densest = entry.path();
            }
        }
    }
    if (densest.empty()) {
        std::fprintf(stderr, "bench_latency: no playable chart under %s\n", songsEnv);
        return 1;
    }
    // The machine's own sound card first; without one (a build machine), SDL's dummy driver,
    // which takes blocks in real time as a card does.
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    std::string driverToUse;
    if (!(chosen && *chosen) && PlayInWindow(densest, "", 0.1).block <= 0) driverToUse = "dummy";
    Run run = PlayInWindow(densest, driverToUse, PLAY_SECONDS);
    const int rate = run.rate, block = run.block, asked = run.asked, status = run.status;
    const long long underruns = run.underruns;
    const double seconds = run.seconds;
    const std::string driver = run.driver;
    if (block <= 0 || rate <= 0) {
        std::fprintf(stderr, "bench_latency: the game opened no sound card (status %d); no figures\n", status);
        return 1;
    }
    std::printf("# audio: SDL driver %s, %d Hz, asked for %d frames, song %s (%.1f notes/s)\n", driver.c_str(), rate,
                asked, densest.filename().c_str(), best);
    std::printf("bench audio.output_block_ms %.2f ms\n", block * 1000.0 / rate);
    if (underruns < 0 || seconds <= 0) {
        std::fprintf(stderr, "bench_latency: the game did not report its underruns (status %d)\n", status);
        return 1;
    }
    std::printf("bench audio.underruns_per_min %.2f per_min\n", static_cast<double>(underruns) * 60.0 / seconds);
    return 0;
}
