// `tessaly --song DIR` as a player or a script runs it: the real program in a child process, on the
// short demo song made by tessaly-songs, with its trace, its output and its exit status.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunProgram.h"
#include "game/state/Config.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The build tree: from ctest's setting, else next to this test program (build/tests/..).
fs::path BuildDir() {
    const char* dir = std::getenv("TESSALY_BINARY_DIR");
    return dir ? fs::path(dir) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// The cores this process may run on (taskset or a container may give it fewer than the machine has).
unsigned CoresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Keeps every core busy while it lives, as other work on a loaded machine (or CI) would: three
// spinning threads per core, so the program under test gets a small share of the time.
class CpuLoad {
public:
    CpuLoad() {
        unsigned n = std::max(6u, 3 * CoresAvailable());
        for (unsigned i = 0; i < n; ++i)
            _threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!_stop.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~CpuLoad() {
        _stop = true;
        for (auto& t : _threads) t.join();
    }

private:
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _threads;
};

class PlaySongRun : public ::testing::Test {
protected:
    fs::path scratch;
    fs::path song;   // the short demo song's folder

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = BuildDir() / "test-scratch" / "play-song" / info->name();
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        Outcome made = Exec(BuildDir() / "bin" / "tessaly-songs", {"--out", (scratch / "content").string(), "--short"});
        ASSERT_EQ(made.status, 0) << made.err;
        song = scratch / "content" / "songs" / "6";
        ASSERT_TRUE(fs::exists(song / "song.json")) << song;
    }

    // Runs `program` with `args`, its output in files of the scratch folder and a profile of its own.
    Outcome Exec(const fs::path& program, const std::vector<std::string>& args, bool window = false) {
        fs::path data = scratch / "data";
        fs::create_directories(data);
        RunOptions o;
        o.set["TESSALY_DATA_DIR"] = data.string();
        if (window) {
            o.set["SDL_AUDIODRIVER"] = "dummy";
            // What the X11 and sound libraries SDL loads and unloads allocate looks leaked to
            // LeakSanitizer (see IgnoreLeaks.h); a window run is not checked for leaks.
            const char* asan = std::getenv("ASAN_OPTIONS");
            o.set["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        }
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, scratch / "stdout.txt", scratch / "stderr.txt", o);
    }

    Outcome Tessaly(std::vector<std::string> args, bool window = false) {
        if (!window) args.insert(args.begin(), "--headless");
        return Exec(BuildDir() / "bin" / "tessaly", args, window);
    }

    // A player's script: the start button pressed on frame 31, then a tap in the lane of each of the
    // easy chart's first `notes` notes as its tile crosses the judge line.
    fs::path WriteScript(int notes) {
        json chart = json::parse(ReadText(song / "6-easy.txt"));
        fs::path file = scratch / "input.jsonl";
        std::ofstream out(file);
        out << R"({"frame":31,"finger":0,"phase":"down","x":540,"y":691})" << '\n'
            << R"({"frame":32,"finger":0,"phase":"up","x":540,"y":691})" << '\n';
        for (int i = 0; i < notes && i < static_cast<int>(chart.size()); ++i) {
            long long frame = 41 + std::llround(chart[i]["time"].get<double>() * 60 / 1000);
            out << json{{"frame", frame}, {"tap", chart[i]["column"]}}.dump() << '\n';
        }
        return file;
    }

    // A copy of the song with one change, as a broken download or a bad edit would leave it.
    fs::path Broken(const std::function<void(const fs::path&)>& change) {
        fs::path copy = scratch / "broken";
        fs::remove_all(copy);
        fs::copy(song, copy);
        change(copy);
        return copy;
    }
};

std::vector<json> TraceLines(const std::string& text) {
    std::vector<json> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// The frame of the trace's first `page` line naming `page`; -1 when none.
long long PageFrame(const std::vector<json>& trace, const std::string& page) {
    for (const auto& line : trace)
        if (line["event"] == "page" && line["page"] == page) return line["frame"].get<long long>();
    return -1;
}

long long FramesReported(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex(R"(after (\d+) frames)")) ? std::stoll(m[1]) : -1;
}

TEST_F(PlaySongRun, TheSameScriptGivesTheSameTraceOnALoadedMachine) {
    fs::path script = WriteScript(12);
    std::vector<std::string> traces;
    {
        CpuLoad load;
        for (int run = 0; run < 3; ++run) {
            fs::path trace = scratch / ("trace-" + std::to_string(run) + ".jsonl");
            Outcome r = Tessaly({"--song", song.string(), "--input", script.string(), "--trace", trace.string()});
            ASSERT_EQ(r.status, 0) << r.err;
            traces.push_back(ReadText(trace));
        }
    }
    EXPECT_EQ(traces[1], traces[0]) << "run 2 differs from run 1";
    EXPECT_EQ(traces[2], traces[0]) << "run 3 differs from run 1";
    // The taps, placed by frame number, land on their tiles, and the run plays to its result page.
    auto trace = TraceLines(traces[0]);
    long long hits = std::count_if(trace.begin(), trace.end(), [](const json& l) { return l["event"] == "hit"; });
    EXPECT_EQ(hits, 12) << traces[0];
    EXPECT_GT(PageFrame(trace, "ResultPage"), 0) << traces[0];
}

TEST_F(PlaySongRun, ASongThatCannotBePlayedStopsSoonAfterItsErrorPanelWithAFailure) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"damaged MP3", [](const fs::path& d) { std::ofstream(d / "Music-6.mp3") << std::string(5000, 'x'); },
         "the song's audio is not loaded"},
        {"no travel time",
         [](const fs::path& d) {
             std::string text = ReadText(d / "song.json");
             text = std::regex_replace(text, std::regex(R"("speed":\d+)"), R"("speed":0)");
             std::ofstream(d / "song.json") << text;
         },
         "the song has no travel time for its tiles"},
        {"unreadable easy chart", [](const fs::path& d) { std::ofstream(d / "6-easy.txt") << R"([{"time":"x"}])"; },
         "easy chart: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = Broken(c.change);
        fs::path trace = scratch / "trace.jsonl";
        // A budget far past what the run needs: the run must stop by itself.
        Outcome r = Tessaly({"--song", dir.string(), "--trace", trace.string(), "--frames", "1200"});
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_NE(r.err.find(std::string("tessaly: the song cannot be played: ") + c.reason), std::string::npos) << r.err;
        long long shown = PageFrame(TraceLines(ReadText(trace)), "GameScene");
        long long stopped = FramesReported(r.out);
        ASSERT_GT(shown, 0);
        EXPECT_GT(stopped, shown) << r.out;
        EXPECT_LE(stopped, shown + 60) << "more than a second after the error showed: " << r.out;
    }
}

TEST_F(PlaySongRun, ARunStopsOnceTheResultPageShowsEvenWithFramesToSpare) {
    fs::path script = WriteScript(3);
    fs::path trace = scratch / "trace.jsonl";
    Outcome r = Tessaly({"--song", song.string(), "--input", script.string(), "--trace", trace.string(),
                         "--frames", "20000"});
    EXPECT_EQ(r.status, 0) << r.err;
    long long result = PageFrame(TraceLines(ReadText(trace)), "ResultPage");
    ASSERT_GT(result, 0);
    EXPECT_NE(r.out.find("Reached ResultPage with a score of 3 after"), std::string::npos) << r.out;
    // It shows the page for a moment (half a second), then stops.
    EXPECT_GE(FramesReported(r.out), result) << r.out;
    EXPECT_LE(FramesReported(r.out), result + 60) << r.out;
}

TEST_F(PlaySongRun, ARunCutShortSaysWhereItStopped) {
    struct Case {
        const char* frames;
        bool window;
        const char* line;
    };
    std::vector<Case> cases{
        {"5", false, "Stopped while GameScene was loading after 5 frames.\n"},
        {"100", false, "Stopped on GameScene after 100 frames.\n"},
    };
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        // A window's first frame may be long; no page can be active by the end of it.
        cases.push_back({"1", true, "Stopped while GameScene was loading after 1 frames.\n"});
        cases.push_back({"60", true, "Stopped on GameScene after 60 frames.\n"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window ? "window, " : "headless, ") + c.frames + " frames");
        Outcome r = Tessaly({"--song", song.string(), "--frames", c.frames}, c.window);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// The command line's recordings: a window session on the headless clock writes one that the headless
// replay runs to the same trace and stops after its last frame; a recording cut short stops the
// program before its first frame, naming the line; a headless run does not record.
TEST_F(PlaySongRun, ARecordingReplaysToItsLastFrameAndACutOneStopsWithItsLine) {
    fs::path recording = scratch / "session.jsonl";
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        fs::path windowTrace = scratch / "window.jsonl", replayTrace = scratch / "replay.jsonl";
        Outcome w = Tessaly({"--song", song.string(), "--fixed-step", "--record", recording.string(), "--trace",
                             windowTrace.string(), "--frames", "150"},
                            true);
        ASSERT_EQ(w.status, 0) << w.err;
        Outcome r = Tessaly({"--song", song.string(), "--input", recording.string(), "--trace", replayTrace.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Stopped on GameScene after 150 frames.\n"), std::string::npos) << r.out;
        EXPECT_EQ(ReadText(replayTrace), ReadText(windowTrace));
        EXPECT_NE(ReadText(windowTrace).find("GameScene"), std::string::npos);
    } else {
        std::ofstream(recording) << json{{"recording", 1}, {"build", tessaly::Config::APP_VERSION()}, {"fps", 60}}.dump() << "\n"
                                 << json{{"frame", 150}, {"end", true}}.dump() << "\n";
    }
    // The same recording without its last line, as a session whose file was cut off leaves it.
    std::string text = ReadText(recording);
    const size_t lines = std::count(text.begin(), text.end(), '\n');
    text.erase(text.rfind('\n', text.size() - 2) + 1);
    fs::path cut = scratch / "cut.jsonl";
    std::ofstream(cut) << text;
    Outcome c = Tessaly({"--song", song.string(), "--input", cut.string()});
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find("input line " + std::to_string(lines) + ": the recording ends here without its \"end\" line"),
              std::string::npos)
        << c.err;
    EXPECT_EQ(c.out, "");
    Outcome h = Tessaly({"--song", song.string(), "--record", (scratch / "no.jsonl").string()});
    EXPECT_EQ(h.status, 2);
    EXPECT_NE(h.err.find("--record records a window session"), std::string::npos) << h.err;
    EXPECT_FALSE(fs::exists(scratch / "no.jsonl"));
}

} // namespace
