#include "tools/import/ImportCharts.h"

#include <algorithm>
#include <cmath>

namespace tessaly::songs {

namespace {

// Onsets quieter than this share of the notes around them are passing notes: hard chart only.
constexpr double EASY_MIN_STRENGTH = 0.87;
// An onset this close to a sixteenth of the beat grid is put on it.
constexpr double SNAP_MS = 25.0;
// The window over which a chart's density is counted.
constexpr double DENSITY_WINDOW_MS = 8000.0;
// A song's easy chart may be this much busier than its typical density, for its busier bars.
constexpr double BUSY_ROOM = 1.25;
// Lanes more than two apart need at least this much time between their notes.
constexpr std::int64_t WIDE_MOVE_MS = 150;

double SnapToGrid(const AudioAnalysis& a, double t) {
    if (a.bpm <= 0) return t;
    const double step = 60000.0 / a.bpm / 4.0;
    const double k = std::round((t - a.beatPhaseMs) / step);
    const double onGrid = a.beatPhaseMs + k * step;
    return std::abs(onGrid - t) <= SNAP_MS && onGrid >= 0 ? onGrid : t;
}

Note ToNote(const AudioAnalysis& a, const VoiceOnset& v) {
    Note n;
    n.time = static_cast<std::int64_t>(std::llround(SnapToGrid(a, v.timeMs)));
    n.duration = static_cast<std::int64_t>(std::llround(v.lengthMs));
    n.pitch = static_cast<int>(std::lround(v.pitch));
    return n;
}

// Keeps the strongest of `chosen` (indices into the onsets) such that no window of
// DENSITY_WINDOW_MS holds more than `perSecond` notes a second; returns them in time order.
std::vector<std::size_t> Thin(const AudioAnalysis& a, std::vector<std::size_t> chosen, double perSecond) {
    const auto cap = static_cast<std::size_t>(perSecond * DENSITY_WINDOW_MS / 1000.0);
    std::vector<std::size_t> byStrength = chosen;
    std::stable_sort(byStrength.begin(), byStrength.end(),
                     [&](std::size_t x, std::size_t y) { return a.onsets[x].strength > a.onsets[y].strength; });
    std::vector<double> kept;   // times, sorted
    std::vector<std::size_t> out;
    for (std::size_t i : byStrength) {
        const double t = a.onsets[i].timeMs;
        const auto at = static_cast<std::size_t>(std::upper_bound(kept.begin(), kept.end(), t) - kept.begin());
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), t);
        // Every window holds at most `cap` notes when any cap + 1 notes in a row, the new one
        // among them, span more than the window.
        bool fits = true;
        for (std::size_t first = at >= cap ? at - cap : 0; fits && first <= at && first + cap < kept.size(); ++first)
            fits = kept[first + cap] - kept[first] > DENSITY_WINDOW_MS;
        if (!fits) {
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        out.push_back(i);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Note> Notes(const AudioAnalysis& a, const std::vector<std::size_t>& chosen) {
    std::vector<Note> notes;
    for (std::size_t i : chosen) {
        Note n = ToNote(a, a.onsets[i]);
        // Two onsets snapped onto one grid point make one note.
        if (!notes.empty() && n.time <= notes.back().time) continue;
        notes.push_back(n);
    }
    // A note sounds at most until the next one of its chart starts.
    for (std::size_t i = 0; i + 1 < notes.size(); ++i)
        notes[i].duration = std::min(notes[i].duration, notes[i + 1].time - notes[i].time);
    return notes;
}

// The chart of `notes` with the demo charts' lane rules, then without any note that would ask the
// player to cross more than two lanes within WIDE_MOVE_MS.
std::vector<ChartEntry> Chart(std::vector<Note> notes, int travelMs) {
    for (;;) {
        std::vector<ChartEntry> chart = MakeChart(notes, travelMs);
        std::size_t bad = chart.size();
        for (std::size_t i = 1; i < chart.size() && bad == chart.size(); ++i)
            if (chart[i].time - chart[i - 1].time < WIDE_MOVE_MS && std::abs(chart[i].column - chart[i - 1].column) > 2) bad = i;
        if (bad == chart.size()) return chart;
        notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(bad));
    }
}

} // namespace

ImportTiming TimingFor(double bpm) {
    ImportTiming t;
    if (bpm <= 0) return t;
    auto tens = [](double ms) { return static_cast<int>(std::lround(ms / 10.0)) * 10; };
    // 1500 ms at 120 bpm, shorter for faster songs, within what the demo songs use.
    t.speed = std::clamp(tens(2100.0 - 5.0 * bpm), 1200, 1800);
    t.speedB = t.speed - 200;
    // Tiles start arriving two beats ahead.
    t.timearrive = std::clamp(tens(2 * 60000.0 / bpm), 600, 1600);
    return t;
}

namespace {

std::vector<std::size_t> StrongOnsets(const AudioAnalysis& a) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < a.onsets.size(); ++i)
        if (a.onsets[i].strength >= EASY_MIN_STRENGTH) chosen.push_back(i);
    return chosen;
}

} // namespace

double EasyCap(const AudioAnalysis& a) {
    std::vector<double> times;
    for (std::size_t i : StrongOnsets(a)) times.push_back(a.onsets[i].timeMs);
    if (times.empty()) return EASY_MAX_PER_SECOND;
    // The density around each strong onset, so the quiet stretches between sections do not count.
    std::vector<double> density;
    for (double t : times) {
        const auto from = std::lower_bound(times.begin(), times.end(), t - DENSITY_WINDOW_MS / 2);
        const auto to = std::upper_bound(times.begin(), times.end(), t + DENSITY_WINDOW_MS / 2);
        density.push_back(static_cast<double>(to - from) * 1000.0 / DENSITY_WINDOW_MS);
    }
    std::nth_element(density.begin(), density.begin() + static_cast<std::ptrdiff_t>(density.size() / 2), density.end());
    const double typical = density[density.size() / 2];
    return std::clamp(BUSY_ROOM * typical, EASY_MAX_PER_SECOND, EASY_BUSY_PER_SECOND);
}

std::vector<Note> EasyNotes(const AudioAnalysis& a) {
    return Notes(a, Thin(a, StrongOnsets(a), EasyCap(a)));
}

std::vector<Note> HardNotes(const AudioAnalysis& a) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < a.onsets.size(); ++i) all.push_back(i);
    return Notes(a, Thin(a, all, 2 * EasyCap(a)));
}

ImportedCharts MakeImportedCharts(const AudioAnalysis& a) {
    ImportedCharts charts;
    charts.timing = TimingFor(a.bpm);
    charts.easy = Chart(EasyNotes(a), charts.timing.speed);
    charts.hard = Chart(HardNotes(a), charts.timing.speedB);
    return charts;
}

} // namespace tessaly::songs
