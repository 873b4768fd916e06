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
// Two notes of a chart are at least this far apart: closer ones are a flam, not two taps.
constexpr double EASY_MIN_GAP_MS = 200.0;
constexpr double HARD_MIN_GAP_MS = 120.0;
// While the music sounds, its charts carry notes a second between these, more where it is louder.
constexpr double EASY_LEAST_PER_SECOND = 1.5, EASY_MOST_PER_SECOND = 3.0;
constexpr double HARD_LEAST_PER_SECOND = 2.5, HARD_MOST_PER_SECOND = 6.0;
// An onset of the mix whose new sound stands out this far from the second around it (in median
// absolute deviations) is clear: a section takes its notes beyond the least it owes from those.
constexpr double CLEAR_SALIENCE = 3.0;
// A section where this share of the onsets are notes of the voice follows its tune.
constexpr double TUNE_SHARE = 0.5;
// The longest stretch without a note while the music is above its quiet level.
constexpr double LONGEST_GAP_MS = 3500.0;
// A note is held when its sound lasts this share of the travel time, and the next one of its
// chart comes after the sound has ended.
constexpr double HOLD_SHARE_OF_TRAVEL = 0.6;
constexpr double HOLD_CLEARANCE_MS = 100.0;

double SnapToGrid(const AudioAnalysis& a, double t) {
    if (a.beats.size() < 2) return t;
    // The beat before `t` and the one after (the grid's step beyond its ends).
    auto next = std::upper_bound(a.beats.begin(), a.beats.end(), t);
    if (next == a.beats.begin()) ++next;
    if (next == a.beats.end()) --next;
    const double b1 = *next, b0 = *(next - 1);
    const double step = (b1 - b0) / 4.0;
    const double k = std::round((t - b0) / step);
    const double onGrid = b0 + k * step;
    return std::abs(onGrid - t) <= SNAP_MS && onGrid >= 0 ? onGrid : t;
}

Note ToNote(const AudioAnalysis& a, const VoiceOnset& v) {
    Note n;
    n.time = static_cast<std::int64_t>(std::llround(SnapToGrid(a, v.timeMs)));
    // A held tile ends where the player hears the sound end: a note that other sounds outlast is tapped.
    n.duration = v.fades ? static_cast<std::int64_t>(std::llround(v.lengthMs)) : 0;
    n.pitch = static_cast<int>(std::lround(v.pitch));
    return n;
}

// Keeps the strongest of `chosen` (indices into the onsets) such that no window of
// DENSITY_WINDOW_MS holds more than `perSecond` notes a second; returns them in time order.
std::vector<std::size_t> Thin(const AudioAnalysis& a, std::vector<std::size_t> chosen, double perSecond, double minGapMs) {
    const auto cap = static_cast<std::size_t>(perSecond * DENSITY_WINDOW_MS / 1000.0);
    std::vector<std::size_t> bySalience = chosen;
    std::stable_sort(bySalience.begin(), bySalience.end(),
                     [&](std::size_t x, std::size_t y) { return a.onsets[x].strength > a.onsets[y].strength; });
    std::vector<double> kept;   // times, sorted
    std::vector<std::size_t> out;
    for (std::size_t i : bySalience) {
        const double t = a.onsets[i].timeMs;
        const auto at = static_cast<std::size_t>(std::upper_bound(kept.begin(), kept.end(), t) - kept.begin());
        if ((at > 0 && t - kept[at - 1] < minGapMs) || (at < kept.size() && kept[at] - t < minGapMs)) continue;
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

// The onsets of the voice strong enough for the easy chart, and heard: above the music's quiet level.
std::vector<std::size_t> StrongOnsets(const AudioAnalysis& a) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < a.onsets.size(); ++i)
        if (a.onsets[i].strength >= EASY_MIN_STRENGTH && a.onsets[i].levelDb > a.quietDb) chosen.push_back(i);
    return chosen;
}


// Puts `n` among `notes` (in time order) unless a note lies within `minGapMs` of it.
bool Insert(std::vector<Note>& notes, const Note& n, double minGapMs) {
    const auto at = std::lower_bound(notes.begin(), notes.end(), n.time, [](const Note& m, std::int64_t t) { return m.time < t; });
    if (at != notes.end() && static_cast<double>(at->time - n.time) < minGapMs) return false;
    if (at != notes.begin() && static_cast<double>(n.time - (at - 1)->time) < minGapMs) return false;
    notes.insert(at, n);
    return true;
}

// A note on an onset of the whole mix: its lane follows the beat it falls on, as no pitch is heard.
Note AccentNote(const AudioAnalysis& a, const Accent& accent) {
    Note n;
    n.time = static_cast<std::int64_t>(std::llround(SnapToGrid(a, accent.timeMs)));
    n.duration = static_cast<std::int64_t>(std::llround(accent.lengthMs));
    const auto beat = a.beats.empty() ? 0 : std::upper_bound(a.beats.begin(), a.beats.end(), accent.timeMs) - a.beats.begin();
    static constexpr int CONTOUR[] = {60, 62, 64, 62, 65, 64, 62, 59};
    n.pitch = CONTOUR[static_cast<std::size_t>(beat) % 8];
    return n;
}

// Adds the strongest onsets of the mix where the chart is sparser than the music: each section of
// DENSITY_WINDOW_MS gets between `least` and `most` notes a second by its loudness among the
// song's loud sections, and no stretch longer than LONGEST_GAP_MS while the music is above its
// quiet level goes without a note (on the beat where no onset is there).
void Fill(const AudioAnalysis& a, std::vector<Note>& notes, double least, double most, double minGapMs, bool followVoice) {
    if (a.levelDb.empty()) return;
    const auto sections = static_cast<std::size_t>(std::ceil(a.durationMs / DENSITY_WINDOW_MS));
    std::vector<double> level(sections, -200);
    const auto blocksPer = static_cast<std::size_t>(DENSITY_WINDOW_MS / AudioAnalysis::LEVEL_BLOCK_MS);
    for (std::size_t s = 0; s < sections; ++s) {
        double e = 0;
        std::size_t n = 0;
        for (std::size_t b = s * blocksPer; b < std::min(a.levelDb.size(), (s + 1) * blocksPer); ++b, ++n) e += std::pow(10.0, a.levelDb[b] / 10);
        if (n > 0) level[s] = 10 * std::log10(e / static_cast<double>(n) + 1e-12);
    }
    std::vector<double> loud;
    for (double l : level)
        if (l > a.quietDb) loud.push_back(l);
    std::sort(loud.begin(), loud.end());
    std::vector<std::size_t> bySalience(a.accents.size());
    for (std::size_t i = 0; i < bySalience.size(); ++i) bySalience[i] = i;
    std::stable_sort(bySalience.begin(), bySalience.end(),
                     [&](std::size_t x, std::size_t y) { return a.accents[x].salience > a.accents[y].salience; });
    for (std::size_t s = 0; s < sections; ++s) {
        const double from = static_cast<double>(s) * DENSITY_WINDOW_MS, to = std::min(a.durationMs, from + DENSITY_WINDOW_MS);
        if (level[s] <= a.quietDb || to - from < 1000) continue;
        // Where a clear tune carries the section (most onsets are its notes), the easy chart plays
        // the tune alone.
        const auto tune = std::count_if(a.onsets.begin(), a.onsets.end(), [&](const VoiceOnset& v) { return v.timeMs >= from && v.timeMs < to; });
        const auto all = std::count_if(a.accents.begin(), a.accents.end(), [&](const Accent& x) { return x.timeMs >= from && x.timeMs < to; });
        if (followVoice && static_cast<double>(tune) >= TUNE_SHARE * static_cast<double>(all)) continue;
        const double rank = loud.size() > 1 ? static_cast<double>(std::lower_bound(loud.begin(), loud.end(), level[s]) - loud.begin()) /
                                                  static_cast<double>(loud.size() - 1)
                                            : 1.0;
        // Up to `want` from the onsets that stand out clearly; the least a section owes from any.
        const double want = (least + (most - least) * rank) * (to - from) / 1000.0, owed = least * (to - from) / 1000.0;
        auto count = [&] {
            return static_cast<double>(std::count_if(notes.begin(), notes.end(), [&](const Note& n) {
                return static_cast<double>(n.time) >= from && static_cast<double>(n.time) < to;
            }));
        };
        double have = count();
        for (const auto& [target, clearOnly] : {std::pair{want, true}, std::pair{owed, false}})
            for (std::size_t i : bySalience) {
                if (have >= target) break;
                const Accent& accent = a.accents[i];
                if (accent.timeMs < from || accent.timeMs >= to || accent.levelDb <= a.quietDb || (clearOnly && accent.salience < CLEAR_SALIENCE))
                    continue;
                if (Insert(notes, AccentNote(a, accent), minGapMs)) have += 1;
            }
    }
    // The gaps left: the strongest onset in each, else the beat nearest its middle.
    for (std::size_t guard = 0; guard < 100000; ++guard) {
        bool added = false;
        double prev = 0;
        for (std::size_t i = 0; i <= notes.size(); ++i) {
            const double next = i < notes.size() ? static_cast<double>(notes[i].time) : a.durationMs;
            if (next - prev > LONGEST_GAP_MS && a.Loud(prev + minGapMs, next - minGapMs)) {
                const Accent* best = nullptr;
                for (const Accent& accent : a.accents)
                    if (accent.timeMs > prev + minGapMs && accent.timeMs < next - minGapMs && a.Loud(accent.timeMs, accent.timeMs + 250) &&
                        (!best || accent.strength > best->strength))
                        best = &accent;
                Accent beat;
                if (!best) {
                    beat.timeMs = (prev + next) / 2;
                    for (double b : a.beats)
                        if (b > prev + minGapMs && b < next - minGapMs && std::abs(b - (prev + next) / 2) < std::abs(beat.timeMs - (prev + next) / 2))
                            beat.timeMs = b;
                    best = &beat;
                }
                if (Insert(notes, AccentNote(a, *best), minGapMs)) {
                    added = true;
                    break;
                }
            }
            prev = next;
        }
        if (!added) break;
    }
}

// A note whose sound lasts long enough becomes a held tile lasting as long as the sound: its bar
// fills over `elapsed` - 0.8 x `travelMs`. It is held only when the chart's next note comes after
// the sound ends; every other note is an ordinary tap.
std::vector<Note> Holds(std::vector<Note> notes, int travelMs) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double sound = std::min(static_cast<double>(notes[i].duration), MAX_SOUND_MS);
        const double next = i + 1 < notes.size() ? static_cast<double>(notes[i + 1].time - notes[i].time) : 1e18;
        const bool held = sound >= HOLD_SHARE_OF_TRAVEL * travelMs && next >= sound + HOLD_CLEARANCE_MS;
        notes[i].duration = held ? static_cast<std::int64_t>(std::llround(sound + 0.8 * travelMs)) : 0;
    }
    return notes;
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
    std::vector<Note> notes = Notes(a, Thin(a, StrongOnsets(a), EasyCap(a), EASY_MIN_GAP_MS));
    Fill(a, notes, EASY_LEAST_PER_SECOND, EASY_MOST_PER_SECOND, EASY_MIN_GAP_MS, true);
    return notes;
}

std::vector<Note> HardNotes(const AudioAnalysis& a) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < a.onsets.size(); ++i) all.push_back(i);
    std::vector<Note> notes = Notes(a, Thin(a, all, std::min(HARD_MOST_PER_SECOND, 2 * EasyCap(a)), HARD_MIN_GAP_MS));
    // Every easy note is in the hard chart too.
    for (const Note& n : EasyNotes(a)) Insert(notes, n, HARD_MIN_GAP_MS);
    Fill(a, notes, HARD_LEAST_PER_SECOND, HARD_MOST_PER_SECOND, HARD_MIN_GAP_MS, false);
    return notes;
}

ImportedCharts MakeImportedCharts(const AudioAnalysis& a) {
    ImportedCharts charts;
    charts.timing = TimingFor(a.bpm);
    charts.easy = Chart(Holds(EasyNotes(a), charts.timing.speed), charts.timing.speed);
    charts.hard = Chart(Holds(HardNotes(a), charts.timing.speedB), charts.timing.speedB);
    return charts;
}

} // namespace tessaly::songs
