#include "tools/Composer.h"

#include <algorithm>
#include <cmath>

namespace tessaly::songs {

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : _state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    bool Chance(double p) { return (Next() >> 11) * (1.0 / 9007199254740992.0) < p; }
    template <class T, std::size_t N>
    int Pick(const std::array<T, N>& weights) {
        int total = 0;
        for (T w : weights) total += w;
        int r = Below(total);
        for (std::size_t i = 0; i < N; ++i) {
            if (r < weights[i]) return static_cast<int>(i);
            r -= weights[i];
        }
        return 0;
    }

private:
    std::uint64_t _state;
};

constexpr int STEPS_PER_BAR = 16;   // sixteenth notes in a 4/4 bar
constexpr int INTRO_BARS = 2;
constexpr std::int64_t TAIL_MS = 1500;   // after the last note ends
constexpr int LOW_DEGREE = 0;
constexpr int HIGH_DEGREE = 11;

struct Slot {
    int start;
    int length;
};
using Rhythm = std::vector<Slot>;

// Bar rhythms in sixteenth steps.
const std::vector<Rhythm>& Rhythms() {
    static const std::vector<Rhythm> rhythms = {
        {{0, 4}, {4, 4}, {8, 4}, {12, 4}},                                  // 0 quarters
        {{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}, {12, 4}},                 // 1
        {{0, 6}, {6, 2}, {8, 8}},                                           // 2 dotted
        {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 4}, {12, 4}},                  // 3
        {{0, 8}, {8, 8}},                                                   // 4 halves
        {{0, 3}, {3, 3}, {6, 2}, {8, 3}, {11, 3}, {14, 2}},                 // 5 syncopated
        {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 2}}, // 6 eighths
        {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 2}, {14, 2}},                 // 7
    };
    return rhythms;
}

// Phrase endings: long notes, the held tiles of the charts.
const std::vector<Rhythm>& Endings() {
    static const std::vector<Rhythm> endings = {
        {{0, 16}},
        {{0, 4}, {4, 12}},
        {{0, 2}, {2, 2}, {4, 12}},
        {{0, 8}, {8, 8}},
    };
    return endings;
}

std::array<int, 8> Weights(Density d) {
    switch (d) {
    case Density::Sparse: return {4, 1, 4, 0, 5, 0, 0, 1};
    case Density::Medium: return {4, 3, 2, 2, 1, 2, 1, 3};
    case Density::Busy: return {2, 4, 1, 4, 0, 3, 4, 3};
    }
    return {1, 1, 1, 1, 1, 1, 1, 1};
}

int ScalePitch(int root, bool minor, int degree) {
    static constexpr int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int MINOR[7] = {0, 2, 3, 5, 7, 8, 10};
    int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    int index = degree - octave * 7;
    return root + 12 * octave + (minor ? MINOR : MAJOR)[index];
}

// Chord-tone degree nearest to `degree` for a chord built on `chordRoot`.
int NearestChordTone(int degree, int chordRoot) {
    int best = degree;
    int bestDistance = 100;
    for (int octave = -2; octave <= 3; ++octave)
        for (int third = 0; third < 3; ++third) {
            int candidate = chordRoot + 2 * third + 7 * octave;
            int distance = std::abs(candidate - degree);
            if (candidate >= LOW_DEGREE && candidate <= HIGH_DEGREE && distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
    return best;
}

struct StepNote {
    std::int64_t start;
    std::int64_t length;
    int degree;
    bool ornament;
    bool phraseEnd;
};

using Progressions = std::vector<std::array<int, 4>>;

// What the melody does in a bar, for the bass and the drums to follow.
enum class BarKind {
    Plain,
    Run,    // a run of eighths leading into a held ending: the bass runs with it
    Held,   // the bar ends on a held note: the bass holds its root, the drums fill
};

// A melody with its bars: every bar's chord root degree and kind, the intro included.
struct Melody {
    std::vector<StepNote> notes;   // main and passing notes in time order
    std::vector<int> barChord;
    std::vector<BarKind> barKind;
};

// Loose form: bars drawn from the density's rhythms until the main notes run out, phrase endings
// from `Endings`, passing notes splitting longer notes by chance.
Melody LooseMelody(const SongPlan& plan, Random& random, const Progressions& progressions) {
    const auto weights = Weights(plan.density);
    const double ornamentChance = plan.density == Density::Sparse ? 0.55 : plan.density == Density::Medium ? 0.4 : 0.3;

    // Melody main notes, bar by bar, until the easy chart's count is reached.
    std::vector<StepNote> main;
    Melody melody;
    std::vector<int>& barChord = melody.barChord;
    for (int b = 0; b < INTRO_BARS; ++b) barChord.push_back(progressions[0][b % 4]);
    int degree = 4 + random.Below(3);
    std::array<int, 4> progression = progressions[0];
    int rhythmA = 0, rhythmB = 0;
    for (int bar = 0; static_cast<int>(main.size()) < plan.easyNotes; ++bar) {
        int inSection = bar % 8;
        if (inSection == 0) {
            // A new eight-bar section: its progression and its two bar rhythms.
            progression = progressions[random.Below(static_cast<int>(progressions.size()))];
            rhythmA = random.Pick(weights);
            rhythmB = random.Pick(weights);
        }
        int chord = progression[inSection % 4];
        barChord.push_back(chord);
        bool phraseEnd = inSection % 4 == 3;
        const Rhythm& rhythm = phraseEnd ? Endings()[random.Below(static_cast<int>(Endings().size()))]
                                         : Rhythms()[(inSection % 2 == 0) ? rhythmA : rhythmB];
        std::int64_t barStart = static_cast<std::int64_t>(INTRO_BARS + bar) * STEPS_PER_BAR;
        for (const Slot& slot : rhythm) {
            static constexpr std::array<int, 9> moveWeights = {1, 2, 6, 9, 3, 9, 6, 2, 1};   // -4 … +4
            int move = random.Pick(moveWeights) - 4;
            int next = degree + move;
            if (next < LOW_DEGREE || next > HIGH_DEGREE) next = degree - move;
            next = std::clamp(next, LOW_DEGREE, HIGH_DEGREE);
            if (slot.start % 8 == 0 || slot.length >= 8) next = NearestChordTone(next, chord);
            degree = next;
            main.push_back({barStart + slot.start, slot.length, degree, false, phraseEnd && &slot == &rhythm.back()});
            if (static_cast<int>(main.size()) == plan.easyNotes) break;
        }
    }
    // The song ends on a long tonic.
    StepNote& last = main.back();
    last.length = STEPS_PER_BAR;
    last.degree = NearestChordTone(last.degree, 0);
    last.phraseEnd = true;
    std::int64_t melodyEndStep = last.start + last.length;
    int melodyBars = static_cast<int>((melodyEndStep + STEPS_PER_BAR - 1) / STEPS_PER_BAR);
    while (static_cast<int>(barChord.size()) < melodyBars) barChord.push_back(0);
    melody.barKind.assign(barChord.size(), BarKind::Plain);

    // Passing notes split some longer notes: the hard chart's extra tiles.
    for (std::size_t i = 0; i < main.size(); ++i) {
        StepNote n = main[i];
        if (n.length >= 4 && !n.phraseEnd && i + 1 < main.size() && random.Chance(ornamentChance)) {
            std::int64_t half = n.length / 2;
            int toward = main[i + 1].degree > n.degree ? 1 : -1;
            n.length = half;
            melody.notes.push_back(n);
            melody.notes.push_back({n.start + half, main[i].length - half, std::clamp(n.degree + toward, LOW_DEGREE, HIGH_DEGREE),
                                    true, false});
        } else {
            melody.notes.push_back(n);
        }
    }
    return melody;
}

// ---- Runs form: bars on an eighth-note grid ----------------------------------------------------

constexpr int STEPS_PER_EIGHTH = 2;
constexpr int RUNS_INTRO_BARS = 1;   // a bar of the groove before the first tile
constexpr int EIGHTHS_PER_BAR = 8;
// A held note lasts at least this much longer than its chart's travel time, so rounding to the
// millisecond never turns it into an ordinary tile.
constexpr double HOLD_MARGIN_MS = 30.0;

// Bar rhythms as note lengths in eighths, each filling the bar.
const std::vector<std::vector<int>>& Runs() {
    static const std::vector<std::vector<int>> runs = {
        {1, 1, 1, 1, 1, 1, 1, 1},   // 0 a run of eighths
        {2, 1, 1, 1, 1, 1, 1},      // 1
        {1, 1, 1, 1, 2, 1, 1},      // 2
        {1, 1, 2, 1, 1, 1, 1},      // 3
        {1, 1, 1, 1, 1, 1, 2},      // 4 closing on a quarter
        {2, 1, 1, 2, 1, 1},         // 5
        {1, 1, 2, 1, 1, 2},         // 6 closing on a quarter
        {1, 2, 1, 1, 2, 1},         // 7 off-beat quarters
        {2, 2, 1, 1, 1, 1},         // 8
        {2, 1, 1, 2, 2},            // 9 closing on a quarter
    };
    return runs;
}

std::array<int, 10> RunWeights(Density d) {
    switch (d) {
    case Density::Sparse: return {0, 1, 1, 1, 1, 3, 3, 2, 3, 4};
    case Density::Medium: return {2, 2, 2, 2, 2, 3, 2, 3, 2, 2};
    case Density::Busy: return {5, 3, 3, 3, 2, 1, 1, 1, 1, 0};
    }
    return {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
}

// How a bar's notes move from one to the next.
enum class Figure {
    Walk,       // small steps and leaps, chord tones on the strong beats
    Scale,      // stepwise in one direction, turning at the ends of the range
    Arpeggio,   // from chord tone to chord tone
    Turn,       // around a note: up, back, down, back
};

bool IsChordTone(int degree, int chordRoot) {
    const int above = ((degree - chordRoot) % 7 + 7) % 7;
    return above == 0 || above == 2 || above == 4;
}

// The bars of a Runs melody before its pitches: note lengths in eighths.
struct RunBar {
    std::vector<int> lengths;
    BarKind kind = BarKind::Plain;
    int chord = 0;
};

// The eighths a note needs to last longer than `travelMs` (and the margin).
int EighthsLongerThan(double eighthMs, int travelMs) {
    int eighths = 1;
    while (eighths * eighthMs <= travelMs + HOLD_MARGIN_MS) ++eighths;
    return eighths;
}

// Lays out the bars: eight-bar sections of two bar rhythms (A B A close, A B fill held), a held
// ending closing every section and, in calmer songs, some half-sections; then splits quarters or
// joins eighth pairs, one at a time in bars chosen by chance, until the bars hold exactly the easy
// chart's notes.
std::vector<RunBar> LayOutBars(const SongPlan& plan, Random& random, const Progressions& progressions, int bars, int hold) {
    const auto weights = RunWeights(plan.density);
    const double halfHeldChance = plan.density == Density::Busy ? 0.0 : plan.density == Density::Medium ? 0.7 : 0.8;
    std::vector<RunBar> layout;
    std::array<int, 4> progression = progressions[0];
    int rhythmA = 0, rhythmB = 0;
    auto held = [&](RunBar& bar) {
        bar.kind = BarKind::Held;
        bar.lengths.assign(EIGHTHS_PER_BAR - hold, 1);
        bar.lengths.push_back(hold);
    };
    for (int b = 0; b < bars; ++b) {
        const int inSection = b % 8;
        if (inSection == 0) {
            progression = progressions[random.Below(static_cast<int>(progressions.size()))];
            rhythmA = random.Pick(weights);
            rhythmB = random.Pick(weights);
        }
        RunBar bar;
        bar.chord = progression[inSection % 4];
        if (b == bars - 1) {
            // The song ends on a tonic held for the whole bar.
            bar.chord = 0;
            bar.kind = BarKind::Held;
            bar.lengths = {EIGHTHS_PER_BAR};
        } else if (inSection == 7 || (inSection == 3 && random.Chance(halfHeldChance))) {
            held(bar);
        } else if (inSection == 6) {
            bar.lengths.assign(EIGHTHS_PER_BAR, 1);
            bar.kind = BarKind::Run;
        } else if (inSection == 3) {
            static constexpr std::array<int, 3> closing = {4, 6, 9};
            bar.lengths = Runs()[closing[random.Below(3)]];
        } else {
            bar.lengths = Runs()[(inSection == 1 || inSection == 5) ? rhythmB : rhythmA];
        }
        layout.push_back(std::move(bar));
    }

    int total = 0;
    for (const RunBar& bar : layout) total += static_cast<int>(bar.lengths.size());
    struct Place {
        std::size_t bar, index;
    };
    std::vector<Place> places;
    while (total != plan.easyNotes) {
        const bool more = total < plan.easyNotes;
        places.clear();
        for (std::size_t b = 0; b < layout.size(); ++b) {
            const RunBar& bar = layout[b];
            if (bar.kind != BarKind::Plain) continue;
            int position = 0;
            for (std::size_t i = 0; i < bar.lengths.size(); position += bar.lengths[i], ++i) {
                if (more ? bar.lengths[i] == 2
                         : position % 2 == 0 && i + 1 < bar.lengths.size() && bar.lengths[i] == 1 && bar.lengths[i + 1] == 1)
                    places.push_back({b, i});
            }
        }
        if (places.empty()) break;   // the bars cannot hold the notes: the song's chart counts tell
        const Place at = places[static_cast<std::size_t>(random.Below(static_cast<int>(places.size())))];
        std::vector<int>& lengths = layout[at.bar].lengths;
        if (more) {
            lengths[at.index] = 1;
            lengths.insert(lengths.begin() + static_cast<std::ptrdiff_t>(at.index), 1);
            ++total;
        } else {
            lengths[at.index] = 2;
            lengths.erase(lengths.begin() + static_cast<std::ptrdiff_t>(at.index) + 1);
            --total;
        }
    }
    return layout;
}

// The next degree of `figure` from `degree`; `direction` (+1 or -1) turns at the range's ends.
int FigureStep(Figure figure, Random& random, int degree, int chord, int& direction, int noteInBar) {
    auto within = [](int d) { return d >= LOW_DEGREE && d <= HIGH_DEGREE; };
    switch (figure) {
    case Figure::Walk: {
        static constexpr std::array<int, 9> moveWeights = {1, 2, 5, 8, 2, 8, 5, 2, 1};   // -4 … +4
        int move = random.Pick(moveWeights) - 4;
        return within(degree + move) ? degree + move : degree - move;
    }
    case Figure::Scale:
        if (!within(degree + direction)) direction = -direction;
        return degree + direction;
    case Figure::Arpeggio:
        // The nearest chord tone in the run's direction, or the other way at the end of the range.
        for (int turn = 0; turn < 2; ++turn, direction = -direction)
            for (int k = 1; within(degree + direction * k); ++k)
                if (IsChordTone(degree + direction * k, chord)) return degree + direction * k;
        return degree;
    case Figure::Turn: {
        static constexpr int TURN[4] = {1, -1, -1, 1};
        int next = degree + direction * TURN[noteInBar % 4];
        return within(next) ? next : degree - direction * TURN[noteInBar % 4];
    }
    }
    return degree;
}

// Runs form: after a bar of intro the melody fills whole bars up to the plan's length; phrase
// endings hold long enough to be held tiles in both charts, and exactly `hardNotes - easyNotes`
// passing notes split quarters into eighth pairs.
Melody RunsMelody(const SongPlan& plan, Random& random, const Progressions& progressions, double stepMs) {
    const double eighthMs = stepMs * STEPS_PER_EIGHTH;
    const double barMs = stepMs * STEPS_PER_BAR;
    const int hold = std::min(EIGHTHS_PER_BAR, EighthsLongerThan(eighthMs, plan.speed));
    const int bars = static_cast<int>((plan.seconds * 1000.0 - TAIL_MS) / barMs) - RUNS_INTRO_BARS;
    const std::vector<RunBar> layout = LayOutBars(plan, random, progressions, bars, hold);

    Melody melody;
    for (int b = 0; b < RUNS_INTRO_BARS; ++b) {
        melody.barChord.push_back(progressions[0][b % 4]);
        melody.barKind.push_back(BarKind::Plain);
    }
    static constexpr std::array<int, 4> figureWeights = {3, 3, 2, 2};
    std::vector<StepNote> main;
    int degree = 4 + random.Below(3);
    int direction = 1;
    Figure figureA = Figure::Walk, figureB = Figure::Walk;
    std::vector<int> themeMoves;    // the first bar's moves, which the section's fifth bar replays
    for (std::size_t b = 0; b < layout.size(); ++b) {
        const RunBar& bar = layout[b];
        const int inSection = static_cast<int>(b % 8);
        melody.barChord.push_back(bar.chord);
        melody.barKind.push_back(bar.kind);
        if (inSection == 0) {
            figureA = static_cast<Figure>(random.Pick(figureWeights));
            figureB = static_cast<Figure>(random.Pick(figureWeights));
            themeMoves.clear();
        }
        Figure figure = (inSection == 1 || inSection == 5) ? figureB : figureA;
        if (bar.kind == BarKind::Run) figure = Figure::Scale;
        // Runs head for the far side of the range.
        direction = degree < (LOW_DEGREE + HIGH_DEGREE) / 2 ? 1 : -1;
        const std::int64_t barStart = static_cast<std::int64_t>(RUNS_INTRO_BARS + b) * STEPS_PER_BAR;
        int position = 0;
        for (std::size_t i = 0; i < bar.lengths.size(); position += bar.lengths[i], ++i) {
            const int length = bar.lengths[i];
            const bool last = i + 1 == bar.lengths.size();
            int next;
            if (inSection == 4 && i < themeMoves.size()) {
                next = std::clamp(degree + themeMoves[i], LOW_DEGREE, HIGH_DEGREE);
            } else {
                next = FigureStep(figure, random, degree, bar.chord, direction, static_cast<int>(i));
            }
            // The bar's downbeat, its held note and the walk's strong beats sound a chord tone.
            if (i == 0 || (bar.kind == BarKind::Held && last) || (figure == Figure::Walk && position % 4 == 0))
                next = NearestChordTone(next, bar.chord);
            if (inSection == 0) themeMoves.push_back(next - degree);
            degree = next;
            main.push_back({barStart + position * STEPS_PER_EIGHTH, length * STEPS_PER_EIGHTH, degree, false,
                            bar.kind == BarKind::Held && last});
        }
    }

    // The passing notes split quarters into eighth pairs; held notes stay whole, so both charts
    // hold them exactly as long as they sound.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i + 1 < main.size(); ++i)
        if (main[i].length == 2 * STEPS_PER_EIGHTH) candidates.push_back(i);
    const std::size_t passing = static_cast<std::size_t>(std::max(0, plan.hardNotes - plan.easyNotes));
    for (std::size_t k = 0; k < candidates.size() && k < passing; ++k) {
        const std::size_t pick = k + static_cast<std::size_t>(random.Below(static_cast<int>(candidates.size() - k)));
        std::swap(candidates[k], candidates[pick]);
    }
    candidates.resize(std::min(candidates.size(), passing));
    std::sort(candidates.begin(), candidates.end());
    std::size_t nextCandidate = 0;
    for (std::size_t i = 0; i < main.size(); ++i) {
        StepNote n = main[i];
        if (nextCandidate < candidates.size() && candidates[nextCandidate] == i) {
            ++nextCandidate;
            const int toward = main[i + 1].degree > n.degree ? 1 : -1;
            n.length -= STEPS_PER_EIGHTH;
            melody.notes.push_back(n);
            melody.notes.push_back({n.start + n.length, STEPS_PER_EIGHTH, std::clamp(n.degree + toward, LOW_DEGREE, HIGH_DEGREE),
                                    true, false});
        } else {
            melody.notes.push_back(n);
        }
    }
    return melody;
}

} // namespace

Score Compose(const SongPlan& plan) {
    Random random(plan.seed);
    const double stepMs = 60000.0 / plan.bpm / 4.0;
    auto at = [stepMs](std::int64_t step) { return static_cast<std::int64_t>(std::llround(step * stepMs)); };

    static const Progressions majorProgressions = {{0, 4, 5, 3}, {0, 5, 3, 4}, {3, 0, 4, 5}, {0, 3, 4, 4}};
    static const Progressions minorProgressions = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 4}, {5, 6, 0, 0}};
    const Progressions& progressions = plan.minor ? minorProgressions : majorProgressions;
    const Melody melody = plan.form == Form::Runs ? RunsMelody(plan, random, progressions, stepMs)
                                                  : LooseMelody(plan, random, progressions);
    const std::vector<int>& barChord = melody.barChord;
    const StepNote& last = melody.notes.back();
    const std::int64_t melodyEndStep = last.start + last.length;

    Score score;
    for (const StepNote& n : melody.notes)
        score.melody.push_back({at(n.start), at(n.start + n.length) - at(n.start), ScalePitch(plan.root, plan.minor, n.degree),
                                n.ornament});

    const int totalBars = static_cast<int>(barChord.size());
    const int drumBars = totalBars - 1;
    for (int bar = 0; bar < totalBars; ++bar) {
        std::int64_t s = static_cast<std::int64_t>(bar) * STEPS_PER_BAR;
        int chord = barChord[bar];
        // Pads: the bar's triad, held.
        Chord pad;
        pad.time = at(s);
        pad.duration = at(s + STEPS_PER_BAR) - pad.time;
        for (int k = 0; k < 3; ++k) pad.pitches[k] = ScalePitch(plan.root - 12, plan.minor, chord + 2 * k);
        score.pads.push_back(pad);

        // Bass: the chord's root, moving more in busier songs; in eighths under a melody run and
        // held under a held note.
        int bassRoot = ScalePitch(plan.root - 24, plan.minor, chord);
        auto bassNote = [&](int step, int length, int pitch) {
            score.bass.push_back({at(s + step), at(s + step + length) - at(s + step), pitch, false});
        };
        const bool held = melody.barKind[bar] == BarKind::Held;
        if (held) {
            bassNote(0, 12, bassRoot);
            bassNote(12, 4, bassRoot + 7);
        } else if (melody.barKind[bar] == BarKind::Run) {
            for (int e = 0; e < 8; ++e) bassNote(e * 2, 2, bassRoot + (e < 4 ? 0 : 7) + (e % 2 ? 12 : 0));
        } else {
            switch (plan.density) {
            case Density::Sparse:
                bassNote(0, 8, bassRoot);
                bassNote(8, 8, bassRoot + 7);
                break;
            case Density::Medium:
                for (int q = 0; q < 4; ++q) bassNote(q * 4, 4, q == 2 ? bassRoot + 7 : bassRoot);
                break;
            case Density::Busy:
                for (int e = 0; e < 8; ++e) bassNote(e * 2, 2, e % 2 ? bassRoot + 12 : bassRoot);
                break;
            }
        }

        if (bar >= drumBars) continue;
        // Drums: kick and snare on the beats, hats between, a fill closing every eight bars (in the
        // Runs form, under every held ending).
        auto hit = [&](int step, DrumHit::Kind kind, float level) { score.drums.push_back({at(s + step), kind, level}); };
        hit(0, DrumHit::Kind::Kick, 1.0f);
        hit(8, DrumHit::Kind::Kick, 0.9f);
        if (plan.density == Density::Busy) hit(10, DrumHit::Kind::Kick, 0.7f);
        bool fill = plan.form == Form::Runs ? held : bar % 8 == 7;
        hit(4, DrumHit::Kind::Snare, 1.0f);
        if (fill) {
            for (int step : {12, 13, 14, 15}) hit(step, DrumHit::Kind::Snare, 0.55f + 0.15f * (step - 12));
        } else {
            hit(12, DrumHit::Kind::Snare, 1.0f);
        }
        int hatEvery = plan.density == Density::Sparse ? 4 : 2;
        for (int step = 0; step < STEPS_PER_BAR; step += hatEvery) hit(step, DrumHit::Kind::Hat, step % 4 ? 0.6f : 1.0f);
    }
    std::sort(score.drums.begin(), score.drums.end(), [](const DrumHit& a, const DrumHit& b) { return a.time < b.time; });
    // The song ends while its last note rings out, so the board is never long empty after it.
    score.lengthMs = at(melodyEndStep) + TAIL_MS;
    return score;
}

} // namespace tessaly::songs
