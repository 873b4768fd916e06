#include "game/shell/SoundCues.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/SoundCanvas.h"
#include "engine/routine/Workers.h"

namespace tessaly {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double RATE = engine::SoundCanvas::RATE;

double Pitch(double note) { return engine::SoundCanvas::Pitch(note); }

std::vector<float> TabButton() {   // soft wooden tap
    engine::SoundCanvas c(0.09);
    c.Tick(0, 0.006, 0.5);
    c.Note(0, Pitch(84), 0.09, 1.0, 0.025, {1.0, 0.3, 0.1}, 0.001);
    return std::move(c).Normalized(0.6f);
}

std::vector<float> Click() {   // short bright tick
    engine::SoundCanvas c(0.05);
    c.Tick(0, 0.004, 0.6);
    c.Note(0, Pitch(91), 0.05, 1.0, 0.012, {1.0, 0.2}, 0.0008);
    return std::move(c).Normalized(0.5f);
}

std::vector<float> DoubleClick() {   // two quick blips, the second higher
    engine::SoundCanvas c(0.16);
    c.Note(0.00, Pitch(81), 0.07, 1.0, 0.02, {1.0, 0.25}, 0.001);
    c.Note(0.07, Pitch(88), 0.09, 1.0, 0.025, {1.0, 0.25}, 0.001);
    return std::move(c).Normalized(0.55f);
}

std::vector<float> CoinTick() {   // little bell: B6 then E7
    engine::SoundCanvas c(0.22);
    c.Note(0.00, Pitch(95), 0.08, 0.7, 0.03, {1.0, 0.0, 0.3, 0.0, 0.1}, 0.001);
    c.Note(0.05, Pitch(100), 0.17, 1.0, 0.06, {1.0, 0.0, 0.3, 0.0, 0.1}, 0.001);
    return std::move(c).Normalized(0.55f);
}

std::vector<float> EndLoading() {   // rising two-note chime, G5 to D6
    engine::SoundCanvas c(0.6);
    c.Note(0.00, Pitch(79), 0.35, 0.8, 0.12, {1.0, 0.4, 0.15});
    c.Note(0.12, Pitch(86), 0.48, 1.0, 0.18, {1.0, 0.4, 0.15});
    return std::move(c).Normalized(0.6f);
}

std::vector<float> FillSquare() {   // quick upward swoosh
    engine::SoundCanvas c(0.18);
    c.Sweep(0, 500, 1400, 0.18, 1.0);
    c.Sweep(0, 750, 2100, 0.18, 0.3);
    return std::move(c).Normalized(0.5f);
}

std::vector<float> Winner() {   // major arpeggio C5 E5 G5 with a C6 that rings out
    engine::SoundCanvas c(1.5);
    const double notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) {
        double at = i * 0.12;
        double ring = i == 3 ? 1.0 : 0.45;
        c.Note(at, Pitch(notes[i]), 1.5 - at, i == 3 ? 1.0 : 0.8, ring, {1.0, 0.5, 0.25, 0.12});
        c.Note(at, Pitch(notes[i] - 12), 1.5 - at, 0.25, ring, {1.0, 0.3});
    }
    return std::move(c).Normalized(0.7f);
}

std::vector<float> Loser() {   // slow falling line G4 F#4 F4 then a low E4 that wobbles away
    engine::SoundCanvas c(1.3);
    const double notes[] = {67, 66, 65};
    for (int i = 0; i < 3; ++i) c.Note(i * 0.22, Pitch(notes[i]), 0.3, 0.8, 0.15, {1.0, 0.0, 0.33, 0.0, 0.2});
    // Last note with a little vibrato: pitch drawn sample by sample.
    int64_t start = static_cast<int64_t>(0.66 * RATE);
    int64_t count = static_cast<int64_t>(0.64 * RATE);
    double phase = 0;
    for (int64_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / RATE;
        double freq = Pitch(64) * (1 + 0.012 * std::sin(2 * PI * 5.5 * t));
        phase += 2 * PI * freq / RATE;
        double env = std::min(1.0, t / 0.01) * std::exp(-t / 0.3) * std::min(1.0, (count - i) / (0.02 * RATE));
        c.Add(start + i, env * (std::sin(phase) + 0.33 * std::sin(3 * phase) + 0.2 * std::sin(5 * phase)));
    }
    return std::move(c).Normalized(0.65f);
}

// A four-bar loop: pad chords, a plucked arpeggio on eighth notes and a soft bass, drawn with
// wrap-around so the last notes' tails sound at the start of the next pass.
std::vector<float> Loop(double bpm, const int (&chords)[4][4], double arpGain, double padGain, float peak) {
    const double beat = 60.0 / bpm;
    const double bar = 4 * beat;
    engine::SoundCanvas c(4 * bar, true);
    for (int b = 0; b < 4; ++b) {
        const int* chord = chords[b];
        double at = b * bar;
        for (int k = 1; k < 4; ++k) c.Pad(at, Pitch(chord[k]), bar * 1.1, padGain);
        c.Note(at, Pitch(chord[0]), 1.6 * beat, 0.9, 0.5, {1.0, 0.3});
        c.Note(at + 2 * beat, Pitch(chord[0]), 1.6 * beat, 0.7, 0.5, {1.0, 0.3});
        const int pattern[8] = {1, 2, 3, 2, 1, 2, 3, 2};
        for (int e = 0; e < 8; ++e) {
            double octave = e == 2 || e == 6 ? 12 : 0;
            c.Note(at + e * beat / 2, Pitch(chord[pattern[e]] + 12 + octave), beat * 1.2, arpGain, 0.22,
                   {1.0, 0.35, 0.12});
        }
    }
    return std::move(c).Normalized(peak);
}

std::vector<float> MenuLoop() {   // C - Am - F - G, 100 bpm, about 9.6 s
    static const int chords[4][4] = {{48, 64, 67, 71}, {45, 60, 64, 67}, {41, 60, 65, 69}, {43, 62, 67, 71}};
    return Loop(100, chords, 0.35, 0.12, 0.45f);
}

std::vector<float> SecondLoop() {   // Am - F - C - G, 84 bpm, about 11.4 s, quieter arpeggio
    static const int chords[4][4] = {{45, 60, 64, 69}, {41, 60, 65, 69}, {48, 60, 64, 67}, {43, 59, 62, 67}};
    return Loop(84, chords, 0.22, 0.16, 0.4f);
}

} // namespace

namespace {
// The cue's samples; empty for a name without one.
std::vector<float> Synthesize(std::string_view name) {
    std::vector<float> pcm;
    if (name == "TabButtonSound") pcm = TabButton();
    else if (name == "ClickSound") pcm = Click();
    else if (name == "DBSound") pcm = DoubleClick();
    else if (name == "CoinsCounter") pcm = CoinTick();
    else if (name == "EndLoadingSound") pcm = EndLoading();
    else if (name == "FillSquareDbSound") pcm = FillSquare();
    else if (name == "WinnerSound") pcm = Winner();
    else if (name == "LoserSound") pcm = Loser();
    else if (name == "BackgroundMusic") pcm = MenuLoop();
    else if (name == "BackgroundDB") pcm = SecondLoop();
    return pcm;
}
} // namespace

std::shared_ptr<engine::AudioClip> SoundCues::Make(std::string_view name) {
    if (std::find(NAMES.begin(), NAMES.end(), name) == NAMES.end()) return nullptr;
    return engine::AudioClip::FromPcm(Synthesize(name), RATE, 1, std::string(name));
}

std::shared_ptr<engine::AudioClip> SoundCues::Shared(std::string_view name) {
    // Main thread only (the shell is built there).
    static std::map<std::string, std::shared_ptr<engine::AudioClip>, std::less<>> clips;
    if (auto it = clips.find(name); it != clips.end()) return it->second;
    if (std::find(NAMES.begin(), NAMES.end(), name) == NAMES.end()) return nullptr;
    auto clip = engine::AudioClip::Streaming(RATE, 1, std::string(name));
    clips.emplace(std::string(name), clip);
    engine::Workers::RunAhead([clip, name = std::string(name)] {
        std::vector<float> pcm = Synthesize(name);
        clip->Append(pcm.data(), static_cast<int64_t>(pcm.size()));
        clip->Finish(engine::AudioLoadState::Loaded);
    });
    return clip;
}

} // namespace tessaly
