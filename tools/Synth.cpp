/*
 * Renders a score by adding every sound into one mono buffer. Pitched notes read a wavetable under
 * an envelope, drums are computed from sines and noise, and an optional last pass scales the peak.
 * The same score and options give the same samples, since the noise restarts from a fixed state in
 * each render. Sounds are cut at the buffer's end but not checked at its start, so times must not
 * be negative.
 */
#include "tools/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tessaly::songs {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int TABLE_SIZE = 2048;
constexpr double SR = Synth::SAMPLE_RATE;

// One cycle of a waveform made of the given harmonic amplitudes, read with linear interpolation.
class Wavetable {
public:
    explicit Wavetable(std::initializer_list<double> harmonics) {
        for (int i = 0; i <= TABLE_SIZE; ++i) {
            double x = 2 * PI * i / TABLE_SIZE, v = 0;
            int k = 1;
            for (double a : harmonics) v += a * std::sin(k++ * x);
            _table[i] = static_cast<float>(v);
        }
        float peak = 0;
        // Scaling the peak to 1 makes a note's gain its real amplitude whatever the harmonics; at
        // least one of them must be nonzero.
        for (float v : _table) peak = std::max(peak, std::abs(v));
        for (float& v : _table) v /= peak;
    }
    // A phase of 0.3 gives position 614.4: entry 614 plus 0.4 of the step to entry 615. The phase
    // must stay below 1, or the read passes the table's end.
    float At(double phase) const {   // phase in cycles, 0..1
        double pos = phase * TABLE_SIZE;
        int i = static_cast<int>(pos);
        float f = static_cast<float>(pos - i);
        return _table[i] + f * (_table[i + 1] - _table[i]);
    }

private:
    // The extra last point closes the cycle, so interpolating from index 2047 needs no
    // wrap-around.
    std::array<float, TABLE_SIZE + 1> _table{};
};

// Equal temperament from A4: pitch 69 is 440 Hz, and 81, an octave up, is 880 Hz.
double Frequency(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// `sustain` is a share of the peak level, and `gapMs` is taken off the duration before the release
// begins. A 500 ms melody note holds for 470 ms and is silent at 494; a pad, with no gap, rings
// 250 ms past its end.
struct Voice {
    double attackMs, decayTauMs, sustain, gapMs, releaseMs;
};

// Plays one note into `out`: attack, decay to sustain, release that ends `gapMs` - `releaseMs`
// before the note's end.
void PlayNote(std::vector<float>& out, const Wavetable& wave, const Voice& v, long long time, long long duration,
              int pitch, float gain, double detune = 1.0, bool vibrato = false) {
    long long start = Synth::SampleAt(time);
    // A note shorter than its gap still holds for 5 ms.
    double soundMs = std::max(5.0, duration - v.gapMs);
    long long holdSamples = static_cast<long long>(soundMs * SR / 1000);
    long long releaseSamples = static_cast<long long>(v.releaseMs * SR / 1000);
    long long attackSamples = std::max<long long>(1, static_cast<long long>(v.attackMs * SR / 1000));
    long long end = std::min<long long>(static_cast<long long>(out.size()), start + holdSamples + releaseSamples);
    double step = Frequency(pitch) * detune / SR;
    // Factor per sample that brings `level` down to 1/e after `decayTauMs`: for 160 ms, after 7056
    // samples.
    double decay = std::exp(-1000.0 / (v.decayTauMs * SR));
    double level = 1.0, phase = 0.0;
    for (long long n = start, i = 0; n < end; ++n, ++i) {
        double env;
        if (i < attackSamples) {
            env = static_cast<double>(i) / attackSamples;
        } else {
            level *= decay;
            env = v.sustain + (1.0 - v.sustain) * level;
        }
        // Falls in a straight line to zero, where the loop ends, so the note stops without a
        // click.
        if (i >= holdSamples) env *= 1.0 - static_cast<double>(i - holdSamples) / releaseSamples;
        double s = step;
        // After 0.3 s the pitch sways by 0.4 % five times a second. Changing the step rather than
        // the phase keeps the wave continuous.
        if (vibrato && i > SR * 0.3) s *= 1.0 + 0.004 * std::sin(2 * PI * 5.0 * i / SR);
        phase += s;
        // Keeps the phase in the range the wavetable can read.
        phase -= std::floor(phase);
        out[n] += gain * static_cast<float>(env) * wave.At(phase);
    }
}

// A small deterministic noise source for the drums.
struct Noise {
    std::uint32_t state = 0x12345678u;
    float Next() {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and map to -1 up to just below 1; the low bits of
        // such a generator repeat too soon.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// The noise is passed by reference and runs on from hit to hit, so repeated snares and hats are
// not identical.
void PlayDrum(std::vector<float>& out, const DrumHit& hit, Noise& noise) {
    long long start = Synth::SampleAt(hit.time);
    // Limits a sound to what is left of the buffer; for a hit past the end this is zero or
    // negative and the loops do not run.
    auto length = [&](double ms) { return std::min<long long>(static_cast<long long>(out.size()) - start, static_cast<long long>(ms * SR / 1000)); };
    switch (hit.kind) {
    case DrumHit::Kind::Kick: {
        double phase = 0;
        for (long long i = 0, n = length(350); i < n; ++i) {
            double t = i / SR;
            // The pitch drops from 140 Hz towards 45 Hz, passing about 80 Hz at 35 ms. The phase
            // has to be summed because the frequency changes with each sample.
            phase += (45.0 + 95.0 * std::exp(-t / 0.035)) / SR;
            double env = std::exp(-t / 0.22) * std::min(1.0, i / 40.0);
            out[start + i] += hit.level * 0.55f * static_cast<float>(env * std::sin(2 * PI * phase));
        }
        break;
    }
    case DrumHit::Kind::Snare: {
        float previous = 0;
        for (long long i = 0, n = length(240); i < n; ++i) {
            double t = i / SR;
            float white = noise.Next();
            // Subtracting part of the previous sample weakens the lows; the hat subtracts all of
            // it and sounds thinner.
            float bright = white - 0.6f * previous;
            previous = white;
            double body = std::sin(2 * PI * 185.0 * t) * std::exp(-t / 0.045);
            double env = std::exp(-t / 0.08) * std::min(1.0, i / 30.0);
            out[start + i] += hit.level * 0.32f * static_cast<float>(env * bright + 0.5 * body);
        }
        break;
    }
    case DrumHit::Kind::Hat: {
        float previous = 0;
        for (long long i = 0, n = length(70); i < n; ++i) {
            double t = i / SR;
            float white = noise.Next();
            float high = white - previous;
            previous = white;
            out[start + i] += hit.level * 0.09f * static_cast<float>(std::exp(-t / 0.018)) * high;
        }
        break;
    }
    }
}

} // namespace

std::vector<float> Synth::Render(const Score& score, unsigned parts, bool normalize) {
    static const Wavetable lead{1.0, 0.55, 0.36, 0.22, 0.16, 0.1, 0.06, 0.04};
    static const Wavetable bassWave{1.0, 0.5, 0.22, 0.08};
    static const Wavetable padWave{1.0, 0.25, 0.12};
    const Voice leadVoice{3.0, 160.0, 0.55, MELODY_GAP_MS, MELODY_RELEASE_MS};
    const Voice bassVoice{6.0, 220.0, 0.45, 40.0, 30.0};
    const Voice padVoice{180.0, 900.0, 0.7, 0.0, 250.0};

    // The score's length fixes the buffer, so releases running past it are cut off.
    std::vector<float> out(static_cast<std::size_t>(SampleAt(score.lengthMs)), 0.0f);
    if (parts & PADS)
        for (const Chord& c : score.pads)
            for (int p : c.pitches) {
                // The two copies lie about 4 cents below and above the pitch and beat slowly,
                // roughly once a second at 220 Hz.
                PlayNote(out, padWave, padVoice, c.time, c.duration, p, 0.045f, 0.9977);
                PlayNote(out, padWave, padVoice, c.time, c.duration, p, 0.045f, 1.0023);
            }
    if (parts & BASS)
        for (const Note& n : score.bass) PlayNote(out, bassWave, bassVoice, n.time, n.duration, n.pitch, 0.30f);
    if (parts & DRUMS) {
        Noise noise;
        for (const DrumHit& h : score.drums) PlayDrum(out, h, noise);
    }
    if (parts & MELODY)
        for (const Note& n : score.melody)
            PlayNote(out, lead, leadVoice, n.time, n.duration, n.pitch, n.ornament ? 0.24f : 0.30f, 1.0, n.duration > 600);
    // Quiet mixes are raised as well as loud ones lowered: a peak of 1.78 gives a gain of 0.5.
    // Parts rendered separately keep their balance only with this off. A silent buffer is left
    // alone, which avoids dividing by zero.
    if (normalize) {
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::abs(v));
        if (peak > 0) {
            float gain = 0.89f / peak;
            for (float& v : out) v *= gain;
        }
    }
    return out;
}

} // namespace tessaly::songs
