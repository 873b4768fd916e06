// bench import.real_*: real songs (tools/realmusic/fetch.sh puts them in
// ${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/realmusic, or TESSALY_REALMUSIC_DIR) imported with
// tessaly-songs --import and measured against our own reference analysis (ReferenceAnalysis.h),
// which is first checked on the demo songs, whose notes and tempo are known (TESSALY_SONGS_DIR):
//   import.reference_demo_recall_pct    the demo notes it finds as onsets within 50 ms
//   import.reference_demo_precision_pct its onsets within 50 ms of the start of a sound of the score
//   import.reference_demo_tempo_error_pct how far its tempo lies from the demo song's bpm, at most
//   import.real_accepted_pct          of the songs the reference finds steady, the share imported
//   import.real_tempo_error_pct_max   the largest distance of an imported tempo from the reference's
//   import.real_easy_notes_per_s_min  the sparsest easy chart, notes a second while the music sounds
//   import.real_onset_agreement_pct   the easy notes within 50 ms of a reference onset, the worst song
//   import.real_longest_gap_s         the longest stretch without an easy note while the music sounds
//                                     (from the first to the last 10 ms above the quiet level)
//   import.real_longest_hold_s        the longest hold of either chart (elapsed - 0.8 x travel)
//   import.real_hold_end_error_ms_max how far a hold ends from its sound's decay (reference), at most
//   import.peak_mib_20min             peak memory of tessaly-songs --import on a 19.5-minute song
// With no songs in the cache it says so and exits 0.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/import/ReferenceAnalysis.h"
#include "game/net/ChartReader.h"
#include "tools/Composer.h"
#include "tools/Mp3.h"
#include "tools/SongPlan.h"
#include "tools/import/DecodedSong.h"
#include "tools/import/SongImport.h"

extern char** environ;

using namespace tessaly;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Notes within `tolerance` ms of some time in `truth` (sorted).
int Near(const std::vector<double>& notes, const std::vector<double>& truth, double tolerance) {
    int n = 0;
    for (double t : notes) {
        const auto it = std::lower_bound(truth.begin(), truth.end(), t - tolerance);
        if (it != truth.end() && *it <= t + tolerance) ++n;
    }
    return n;
}

// The reference checked on the demo songs: the share of their notes it finds as onsets (recall), the
// share of its onsets that start a sound of the score, any voice's note, a chord or a drum hit
// (precision), and its tempo.
void CheckReference(const fs::path& songsDir) {
    int found = 0, notes = 0, onsets = 0, sounds = 0;
    double worst = 0;
    for (int n = 1; n <= 5; ++n) {
        const std::string id = std::to_string(n);
        const songs::SongPlan* plan = songs::FindPlan(id);
        const fs::path mp3 = songsDir / "tessaly/sound" / ("Music-" + id + ".mp3");
        if (!plan || !fs::exists(mp3)) continue;
        const songs::DecodedSong song = songs::DecodeSong(Read(mp3), songs::IMPORT_MAX_SECONDS);
        const bench::Reference ref = bench::Analyse(song.mono, song.rate);
        std::vector<double> truth;
        for (const TimeStamp& e : ChartReader::Read(Read(songsDir / "tessaly/notes" / (id + "-hard.txt"))).entries)
            truth.push_back(static_cast<double>(e.time));
        const int hits = Near(truth, ref.onsetsMs, 50);
        const songs::Score score = songs::Compose(*plan);
        std::vector<double> starts;
        for (const auto& voice : {score.melody, score.bass})
            for (const songs::Note& note : voice) starts.push_back(static_cast<double>(note.time));
        for (const songs::DrumHit& hit : score.drums) starts.push_back(static_cast<double>(hit.time));
        for (const songs::Chord& chord : score.pads) starts.push_back(static_cast<double>(chord.time));
        std::sort(starts.begin(), starts.end());
        const int real = Near(ref.onsetsMs, starts, 50);
        onsets += static_cast<int>(ref.onsetsMs.size());
        sounds += real;
        // How far the onsets found lie from the notes, as a median (a detector running late shows here).
        std::vector<double> offsets;
        for (double t : truth) {
            const auto it = std::lower_bound(ref.onsetsMs.begin(), ref.onsetsMs.end(), t - 50);
            if (it != ref.onsetsMs.end() && *it <= t + 50) offsets.push_back(*it - t);
        }
        std::sort(offsets.begin(), offsets.end());
        const double offset = offsets.empty() ? 0 : offsets[offsets.size() / 2];
        found += hits;
        notes += static_cast<int>(truth.size());
        const double error = 100 * std::abs(ref.bpm - bench::TapTempo(plan->bpm)) / plan->bpm;
        worst = std::max(worst, error);
        std::fprintf(stderr, "bench_import_real: reference on demo song %s: %.2f bpm (%d), steady %.0f %%, %d of %zu notes found "
                     "(median offset %+.0f ms), %d of its %zu onsets start a sound of the score\n",
                     id.c_str(), ref.bpm, plan->bpm, 100 * ref.steadyShare, hits, truth.size(), offset, real, ref.onsetsMs.size());
    }
    if (notes > 0) {
        std::printf("bench import.reference_demo_recall_pct %.1f %%\n", 100.0 * found / notes);
        std::printf("bench import.reference_demo_precision_pct %.1f %%\n", onsets ? 100.0 * sounds / onsets : 0.0);
        std::printf("bench import.reference_demo_tempo_error_pct %.2f %%\n", worst);
    }
}

struct Run {
    int status = -1;
    double peakMib = 0;
};

// tessaly-songs beside this program's folder, run with `args`; its peak resident memory.
Run Songs(const std::vector<std::string>& args) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string tool = (self.parent_path().parent_path() / "bin" / "tessaly-songs").string();
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Run run;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return run;
    // The child's own peak (VmHWM of its process image after exec), read until it exits: its
    // rusage would count this program's peak, which the exec inherits.
    int status = 0;
    for (;;) {
        std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(proc, line);)
            if (line.rfind("VmHWM:", 0) == 0) run.peakMib = std::max(run.peakMib, std::stod(line.substr(6)) / 1024.0);
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return run;
        usleep(5000);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<TimeStamp> Chart(const fs::path& p) { return ChartReader::Read(Read(p)).entries; }

} // namespace

int main() {
    const char* songsEnv = std::getenv("TESSALY_SONGS_DIR");
    if (songsEnv && *songsEnv) CheckReference(songsEnv);
    const char* dirEnv = std::getenv("TESSALY_REALMUSIC_DIR");
    const char* cacheEnv = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path dir = dirEnv && *dirEnv ? fs::path(dirEnv)
                         : cacheEnv && *cacheEnv ? fs::path(cacheEnv) / "tessaly/realmusic"
                                                 : fs::path(home ? home : ".") / ".cache/tessaly/realmusic";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".mp3") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "bench_import_real: no songs in %s (tools/realmusic/fetch.sh fetches them)\n", dir.c_str());
        return 0;
    }
    const fs::path work = fs::temp_directory_path() / ("tessaly_bench_import_real_" + std::to_string(::getpid()));
    int steadySongs = 0, acceptedSteady = 0;
    double worstTempo = 0, sparsest = 1e9, worstAgreement = 100, longestGap = 0, longestHold = 0, worstHoldEnd = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].stem().string(), id = std::to_string(i + 1);
        const songs::DecodedSong song = songs::DecodeSong(Read(files[i]), songs::IMPORT_MAX_SECONDS);
        const bench::Reference ref = bench::Analyse(song.mono, song.rate);
        const fs::path content = work / name;
        fs::create_directories(content);
        songs::ImportRequest request;
        request.mp3 = files[i];
        request.content = content;
        request.id = id;
        request.artist = "Bench";
        const songs::ImportResult result = songs::ImportSong(request);
        if (ref.steady()) ++steadySongs;
        if (!result.ok()) {
            std::fprintf(stderr, "bench_import_real: %-15s NOT IMPORTED (%s); reference %.2f bpm, steady in %.0f %% of windows\n",
                         name.c_str(), result.error.c_str(), ref.bpm, 100 * ref.steadyShare);
            continue;
        }
        if (ref.steady()) ++acceptedSteady;
        const auto meta = nlohmann::json::parse(Read(content / "songs" / id / "song.json"))["metaData"];
        const auto easy = Chart(content / "songs" / id / (id + "-easy.txt"));
        const auto hard = Chart(content / "songs" / id / (id + "-hard.txt"));
        std::vector<double> easyTimes;
        for (const TimeStamp& e : easy) easyTimes.push_back(static_cast<double>(e.time));
        double loudMs = 0;
        for (std::size_t f = 0; f < ref.levelDb.size(); ++f)
            if (ref.levelDb[f] > ref.quietDb) loudMs += ref.frameMs;
        const double perSecond = loudMs > 0 ? 1000.0 * static_cast<double>(easy.size()) / loudMs : 0;
        const double agreement = easyTimes.empty() ? 0 : 100.0 * Near(easyTimes, ref.onsetsMs, 50) / static_cast<double>(easyTimes.size());
        double gap = 0, prev = 0;
        for (std::size_t k = 0; k <= easyTimes.size(); ++k) {
            const double next = k < easyTimes.size() ? easyTimes[k] : ref.durationMs;
            // The stretch without a note while the music sounds: from the gap's first loud frame to
            // the end of its last.
            double firstLoud = -1, lastLoud = -1;
            for (double t = prev; t < next; t += ref.frameMs) {
                const auto f = static_cast<std::size_t>(t / ref.frameMs);
                if (f >= ref.levelDb.size() || ref.levelDb[f] <= ref.quietDb) continue;
                if (firstLoud < 0) firstLoud = t;
                lastLoud = t + ref.frameMs;
            }
            if (firstLoud >= 0) gap = std::max(gap, std::min(next, lastLoud) - firstLoud);
            prev = next;
        }
        double hold = 0, holdEnd = 0;
        int holds = 0;
        for (const auto& [chart, travel] : {std::pair{&easy, meta.value("speed", 1500)}, std::pair{&hard, meta.value("speedB", 1300)}})
            for (const TimeStamp& e : *chart) {
                if (e.elapsed <= travel) continue;
                ++holds;
                const double length = static_cast<double>(e.elapsed) - 0.8 * travel;
                hold = std::max(hold, length);
                const double decay = std::min(ref.DecayMs(static_cast<double>(e.time)), 4000.0);
                holdEnd = std::max(holdEnd, std::abs(length - decay));
            }
        const double bpm = result.bpm;
        const double tempoError = ref.steady() && bpm > 0 ? 100 * std::abs(bpm - ref.bpm) / ref.bpm : 0;
        if (ref.steady()) worstTempo = std::max(worstTempo, tempoError);
        sparsest = std::min(sparsest, perSecond);
        worstAgreement = std::min(worstAgreement, agreement);
        longestGap = std::max(longestGap, gap);
        longestHold = std::max(longestHold, hold);
        worstHoldEnd = std::max(worstHoldEnd, holdEnd);
        std::fprintf(stderr,
                     "bench_import_real: %-15s %6.2f bpm (reference %6.2f, steady %3.0f %%), easy %4zu (%.2f/s), hard %4zu, "
                     "on onsets %5.1f %%, longest gap %.1f s, %d holds (longest %.2f s, end off by %.0f ms)\n",
                     name.c_str(), bpm, ref.bpm, 100 * ref.steadyShare, easy.size(), perSecond, hard.size(), agreement, gap / 1000,
                     holds, hold / 1000, holdEnd);
    }

    // A 19.5-minute song made of the cached ones one after another, imported as a player would.
    double peak = 0;
    {
        std::vector<float> pcm;
        for (std::size_t i = 0; pcm.size() < 1170u * 44100u; i = (i + 1) % files.size()) {
            const songs::DecodedSong s = songs::DecodeSong(Read(files[i]), songs::IMPORT_MAX_SECONDS);
            if (s.rate != 44100) continue;
            pcm.insert(pcm.end(), s.mono.begin(), s.mono.end());
        }
        pcm.resize(1170u * 44100u);
        const fs::path mp3 = work / "long.mp3";
        std::ofstream(mp3, std::ios::binary) << songs::EncodeMp3(pcm);
        std::vector<float>().swap(pcm);
        fs::create_directories(work / "long");
        const Run run = Songs({"--import", mp3.string(), "--content", (work / "long").string(), "--artist", "Bench"});
        peak = run.peakMib;
        std::fprintf(stderr, "bench_import_real: a 19.5-minute song: status %d, peak %.1f MiB\n", run.status, run.peakMib);
    }
    fs::remove_all(work);
    std::printf("bench import.real_songs %zu\n", files.size());
    std::printf("bench import.real_accepted_pct %.1f %%\n", steadySongs ? 100.0 * acceptedSteady / steadySongs : 0.0);
    std::printf("bench import.real_tempo_error_pct_max %.2f %%\n", worstTempo);
    std::printf("bench import.real_easy_notes_per_s_min %.2f\n", sparsest);
    std::printf("bench import.real_onset_agreement_pct %.1f %%\n", worstAgreement);
    std::printf("bench import.real_longest_gap_s %.2f s\n", longestGap / 1000);
    std::printf("bench import.real_longest_hold_s %.2f s\n", longestHold / 1000);
    std::printf("bench import.real_hold_end_error_ms_max %.0f ms\n", worstHoldEnd);
    std::printf("bench import.peak_mib_20min %.1f MiB\n", peak);
    return 0;
}
