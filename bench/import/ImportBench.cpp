// bench import.onset_f1: each demo song "1" to "5" imported from its MP3 alone (tessaly-songs
// --import into a fresh content folder); its easy chart scored against the demo's own easy chart,
// which the composer wrote from the score: a note counts when it lies within 40 ms of a true note
// (each true note matched once). F1 of precision and recall over the five songs together.
// bench import.tempo_error_pct: the largest distance of a detected tempo from its song's bpm, in %.
// bench import.x_realtime: seconds of audio analysed (onsets, tempo, pitch and both charts from
// the decoded samples) per second of one core's time, over the five songs.
// A song the importer refuses gets a line of its own and scores as every demo note missed (and a
// tempo error of 100 %); the others are still measured, and the program exits with status 1.
// The demo songs are read from TESSALY_SONGS_DIR (./dev bench sets it).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/net/ChartReader.h"
#include "tools/SongPlan.h"
#include "tools/import/AudioAnalysis.h"
#include "tools/import/DecodedSong.h"
#include "tools/import/ImportCharts.h"
#include "tools/import/SongImport.h"

using namespace tessaly;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<double> Times(const std::string& chartText) {
    std::vector<double> times;
    for (const TimeStamp& e : ChartReader::Read(chartText).entries) times.push_back(static_cast<double>(e.time));
    return times;
}

// Notes of `found` within `tolerance` ms of a note of `truth`, each true note taken once.
int Hits(const std::vector<double>& found, const std::vector<double>& truth, double tolerance) {
    std::vector<bool> used(truth.size());
    int hits = 0;
    std::size_t from = 0;
    for (double f : found) {
        while (from < truth.size() && truth[from] < f - tolerance) ++from;
        for (std::size_t k = from; k < truth.size() && truth[k] <= f + tolerance; ++k)
            if (!used[k]) {
                used[k] = true;
                ++hits;
                break;
            }
    }
    return hits;
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

} // namespace

int main() {
    const char* dir = std::getenv("TESSALY_SONGS_DIR");
    if (!dir || !*dir || !fs::exists(fs::path(dir) / "tessaly/sound")) {
        std::fprintf(stderr, "bench_import: set TESSALY_SONGS_DIR to a folder tessaly-songs --out wrote\n");
        return 1;
    }
    const fs::path songsDir = dir;
    const fs::path work = fs::temp_directory_path() / ("tessaly_bench_import_" + std::to_string(::getpid()));
    int hits = 0, found = 0, truth = 0;
    double worstTempo = 0, audioSeconds = 0, cpuSeconds = 0;
    int failed = 0;
    for (int n = 1; n <= 5; ++n) {
        const std::string id = std::to_string(n);
        const songs::SongPlan* plan = songs::FindPlan(id);
        const fs::path mp3 = songsDir / "tessaly/sound" / ("Music-" + id + ".mp3");
        const fs::path content = work / id;
        fs::remove_all(content);
        fs::create_directories(content);
        songs::ImportRequest request;
        request.mp3 = mp3;
        request.content = content;
        request.artist = "Bench";
        request.id = id;
        const auto theirs = Times(Read(songsDir / "tessaly/notes" / (id + "-easy.txt")));
        if (!plan || !fs::exists(mp3)) {
            std::fprintf(stderr, "bench_import: song %s: not among the demo songs in %s\n", id.c_str(), dir);
            fs::remove_all(work);
            return 1;
        }
        // The analysis alone, on one thread, from the decoded samples.
        const songs::DecodedSong decoded = songs::DecodeSong(Read(mp3), songs::IMPORT_MAX_SECONDS);
        const double start = CpuSeconds();
        const songs::AudioAnalysis analysis = songs::Analyse(decoded.mono, decoded.rate);
        const songs::ImportedCharts charts = songs::MakeImportedCharts(analysis);
        cpuSeconds += CpuSeconds() - start;
        audioSeconds += decoded.seconds();

        const songs::ImportResult result = songs::ImportSong(request);
        truth += static_cast<int>(theirs.size());
        if (!result.ok()) {
            // A song the importer refuses scores as every demo note missed, at no tempo.
            std::fprintf(stderr,
                         "bench_import: song %s: NOT IMPORTED (%s; %.1f bpm, beat grid %.2f): all %zu demo notes missed\n",
                         id.c_str(), result.error.c_str(), analysis.bpm, analysis.beatConfidence, theirs.size());
            worstTempo = 100.0;
            ++failed;
            continue;
        }
        const auto mine = Times(Read(content / "songs" / id / (id + "-easy.txt")));
        const int h = Hits(mine, theirs, 40.0);
        hits += h;
        found += static_cast<int>(mine.size());
        worstTempo = std::max(worstTempo, 100.0 * std::abs(result.bpm - plan->bpm) / plan->bpm);
        const double songF1 = mine.size() + theirs.size() > 0 ? 2.0 * h / static_cast<double>(mine.size() + theirs.size()) : 0;
        std::fprintf(stderr,
                     "bench_import: song %s: %.1f bpm (%d, beat grid %.2f), easy %zu notes (cap %.2f a second), %d of the demo's %zu "
                     "matched, "
                     "F1 %.3f\n",
                     id.c_str(), result.bpm, plan->bpm, analysis.beatConfidence, charts.easy.size(), songs::EasyCap(analysis), h, theirs.size(), songF1);
    }
    fs::remove_all(work);
    const double precision = found ? static_cast<double>(hits) / found : 0;
    const double recall = truth ? static_cast<double>(hits) / truth : 0;
    const double f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
    std::printf("bench import.onset_f1 %.3f\n", f1);
    std::printf("bench import.tempo_error_pct %.2f %%\n", worstTempo);
    std::printf("bench import.x_realtime %.1f x\n", cpuSeconds > 0 ? audioSeconds / cpuSeconds : 0);
    if (failed > 0) std::printf("bench import.failed_songs %d\n", failed);
    return failed > 0 ? 1 : 0;
}
