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

} // namespace

Score Compose(const SongPlan& plan) {
    Random random(plan.seed);
    const double stepMs = 60000.0 / plan.bpm / 4.0;
    auto at = [stepMs](std::int64_t step) { return static_cast<std::int64_t>(std::llround(step * stepMs)); };

    static const std::vector<std::array<int, 4>> majorProgressions = {{0, 4, 5, 3}, {0, 5, 3, 4}, {3, 0, 4, 5}, {0, 3, 4, 4}};
    static const std::vector<std::array<int, 4>> minorProgressions = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 4}, {5, 6, 0, 0}};
    const auto& progressions = plan.minor ? minorProgressions : majorProgressions;
    const auto weights = Weights(plan.density);
    const double ornamentChance = plan.density == Density::Sparse ? 0.55 : plan.density == Density::Medium ? 0.4 : 0.3;

    // Melody main notes, bar by bar, until the easy chart's count is reached.
    std::vector<StepNote> main;
    std::vector<int> barChord;   // chord root degree of every bar, intro included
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

    // Passing notes split some longer notes: the hard chart's extra tiles.
    std::vector<StepNote> melody;
    for (std::size_t i = 0; i < main.size(); ++i) {
        StepNote n = main[i];
        if (n.length >= 4 && !n.phraseEnd && i + 1 < main.size() && random.Chance(ornamentChance)) {
            std::int64_t half = n.length / 2;
            int toward = main[i + 1].degree > n.degree ? 1 : -1;
            n.length = half;
            melody.push_back(n);
            melody.push_back({n.start + half, main[i].length - half, std::clamp(n.degree + toward, LOW_DEGREE, HIGH_DEGREE),
                              true, false});
        } else {
            melody.push_back(n);
        }
    }

    Score score;
    for (const StepNote& n : melody)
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

        // Bass: the chord's root, moving more in busier songs.
        int bassRoot = ScalePitch(plan.root - 24, plan.minor, chord);
        auto bassNote = [&](int step, int length, int pitch) {
            score.bass.push_back({at(s + step), at(s + step + length) - at(s + step), pitch, false});
        };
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

        if (bar >= drumBars) continue;
        // Drums: kick and snare on the beats, hats between, a fill closing every eight bars.
        auto hit = [&](int step, DrumHit::Kind kind, float level) { score.drums.push_back({at(s + step), kind, level}); };
        hit(0, DrumHit::Kind::Kick, 1.0f);
        hit(8, DrumHit::Kind::Kick, 0.9f);
        if (plan.density == Density::Busy) hit(10, DrumHit::Kind::Kick, 0.7f);
        bool fill = bar % 8 == 7;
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
