#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "bench/import/ReferenceAnalysis.h"

using namespace tessaly::bench;

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
// Every sound below starts here, after a stretch of the noise floor.
constexpr double START_MS = 500;

// A 440 Hz tone whose level in dB (relative to full scale 0.5) follows `db(ms from its start)`
// until `endMs`, over a noise floor 60 dB down; `-inf` is silence.
struct Signal {
    std::vector<float> samples;
    explicit Signal(double seconds) : samples(static_cast<std::size_t>(seconds * RATE)) {
        std::uint32_t seed = 12345;
        for (float& s : samples) {
            seed = seed * 1664525u + 1013904223u;
            s = 0.0005f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    }
    void Tone(double fromMs, double toMs, const std::function<double(double)>& db) {
        for (auto i = static_cast<std::size_t>(fromMs * RATE / 1000); i < static_cast<std::size_t>(toMs * RATE / 1000) && i < samples.size(); ++i) {
            const double ms = 1000.0 * static_cast<double>(i) / RATE - fromMs;
            samples[i] += static_cast<float>(0.5 * std::pow(10.0, db(ms) / 20) * std::sin(2 * PI * 440 * ms / 1000));
        }
    }
};

} // namespace

// Tones that fade by a known rate: the reference hears each end where it is 10 dB down.
TEST(ReferenceDecay, ExponentialFadesEndTenDecibelsDown) {
    for (double tenDbMs : {200.0, 600.0, 1500.0}) {
        Signal s(4);
        s.Tone(START_MS, 4000, [&](double ms) { return -10 * ms / tenDbMs; });
        const Reference ref = Analyse(s.samples, RATE);
        EXPECT_NEAR(ref.DecayMs(START_MS), tenDbMs, 20) << tenDbMs;
    }
}

// A sound that wavers about the 10 dB line for a frame or two and comes back has not ended: it
// ends where it falls and stays down, wherever within 20 ms its start is measured from.
TEST(ReferenceDecay, WaveringAtTheFloorIsNotTheEnd) {
    Signal s(3);
    s.Tone(START_MS, START_MS + 900, [](double ms) {
        if (ms >= 400 && ms < 420) return -11.0;   // a dip just under the line
        if (ms >= 650 && ms < 670) return -10.5;   // and another, nearer the end
        return ms < 600 ? -8.0 * ms / 600 : -8.0;
    });
    s.Tone(START_MS + 900, START_MS + 1300, [](double) { return -25.0; });
    const Reference ref = Analyse(s.samples, RATE);
    for (double shift : {-20.0, -10.0, 0.0, 10.0, 20.0})
        EXPECT_NEAR(ref.DecayMs(START_MS + shift) + shift, 900, 20) << shift;
}

// A sound cut short by the next one: it ends where it drops, though the next starts 30 ms later.
TEST(ReferenceDecay, TheNextSoundDoesNotExtendTheLast) {
    Signal s(3);
    s.Tone(START_MS, START_MS + 600, [](double) { return 0.0; });
    s.Tone(START_MS + 630, START_MS + 1800, [](double) { return 0.0; });
    const Reference ref = Analyse(s.samples, RATE);
    EXPECT_NEAR(ref.DecayMs(START_MS), 600, 20);
}

// A drum hit over a held tone 15 dB quieter: the sound that starts there is the hit, which dies in
// tens of milliseconds, not the tone under it.
TEST(ReferenceDecay, ADrumHitOverAToneEndsWithTheHit) {
    Signal s(4);
    s.Tone(START_MS - 1000, 3500, [](double) { return -15.0; });
    std::uint32_t seed = 7;
    for (auto i = static_cast<std::size_t>(START_MS * RATE / 1000); i < static_cast<std::size_t>((START_MS + 300) * RATE / 1000); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double ms = 1000.0 * static_cast<double>(i) / RATE - START_MS;
        s.samples[i] += static_cast<float>(0.8 * std::exp(-ms / 20) * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f));
    }
    const Reference ref = Analyse(s.samples, RATE);
    EXPECT_LT(ref.DecayMs(START_MS), 150);
    EXPECT_GT(ref.DecayMs(START_MS), 20);
}
