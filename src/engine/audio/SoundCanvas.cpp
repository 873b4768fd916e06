#include "engine/audio/SoundCanvas.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr double PI = 3.14159265358979323846;
} // namespace

double SoundCanvas::Pitch(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

SoundCanvas::SoundCanvas(double seconds, bool wrapAround)
    : _samples(static_cast<size_t>(seconds * RATE), 0.0f), _wrap(wrapAround) {}

void SoundCanvas::Add(int64_t index, double value) {
    int64_t n = static_cast<int64_t>(_samples.size());
    if (_wrap) index %= n;
    if (index >= 0 && index < n) _samples[static_cast<size_t>(index)] += static_cast<float>(value);
}

namespace {

// A sine drawn by turning a unit vector a fixed angle each sample: two multiplies and adds where
// std::sin would cost a hundred cycles. Long notes are put back on the unit circle now and then
// so rounding does not swell or shrink them.
struct Phasor {
    double re = 1, im = 0;
    double stepRe = 1, stepIm = 0;

    explicit Phasor(double radiansPerSample) : stepRe(std::cos(radiansPerSample)), stepIm(std::sin(radiansPerSample)) {}
    double Sin() const { return im; }
    void Turn() {
        const double r = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = r;
    }
    void Renormalize() {
        const double m = 1.0 / std::sqrt(re * re + im * im);
        re *= m;
        im *= m;
    }
};

constexpr int RENORMALIZE_EVERY = 4096;

} // namespace

// Where a drawing goes: sample by sample from `start`, folded back to the front on a wrapping
// canvas, dropped past the end of one that does not wrap.
template <class Sample>
void SoundCanvas::Draw(int64_t start, int64_t count, Sample&& sample) {
    const int64_t n = static_cast<int64_t>(_samples.size());
    if (n == 0 || count <= 0) return;
    int64_t i = 0;
    int64_t at = start;
    if (_wrap) {
        at %= n;
        if (at < 0) at += n;
    } else if (at < 0) {
        for (; i < count && at < 0; ++i, ++at) sample(i);   // keep the oscillators' phase
    }
    float* out = _samples.data();
    for (; i < count; ++i) {
        if (at >= n) {
            if (!_wrap) break;
            at = 0;
        }
        out[at++] += static_cast<float>(sample(i));
    }
}

void SoundCanvas::Note(double at, double freq, double seconds, double gain, double decay,
                       std::initializer_list<double> partials, double attack) {
    const int64_t start = static_cast<int64_t>(at * RATE);
    const int64_t count = static_cast<int64_t>(seconds * RATE);
    // Harmonic h sounds at h times the pitch and dies away exp(-3 (h - 1) t) faster than the
    // note's own exp(-t / decay); both fades are kept as factors applied once a sample.
    struct Partial {
        Phasor wave;
        double amp;
        double fade;
    };
    std::vector<Partial> waves;
    waves.reserve(partials.size());
    int h = 1;
    for (double amp : partials) {
        waves.push_back({Phasor(2 * PI * freq * h / RATE), amp, std::exp(-3.0 * (h - 1) / RATE)});
        ++h;
    }
    const double fall = std::exp(-1.0 / (decay * RATE));
    const double perAttack = 1.0 / (attack * RATE);
    const double perTail = 1.0 / (0.01 * RATE);   // the last 10 ms fade so a cut tail does not click
    double env = 1;
    Draw(start, count, [&](int64_t i) {
        double v = 0;
        for (Partial& p : waves) {
            v += p.amp * p.wave.Sin();
            p.wave.Turn();
            p.amp *= p.fade;
        }
        if ((i & (RENORMALIZE_EVERY - 1)) == RENORMALIZE_EVERY - 1)
            for (Partial& p : waves) p.wave.Renormalize();
        const double shape = std::min(1.0, i * perAttack) * env * std::min(1.0, (count - i) * perTail);
        env *= fall;
        return gain * shape * v;
    });
}

void SoundCanvas::Pad(double at, double freq, double seconds, double gain) {
    const int64_t start = static_cast<int64_t>(at * RATE);
    const int64_t count = static_cast<int64_t>(seconds * RATE);
    const double rise = 0.35 * seconds, fall = 0.45 * seconds;
    // Two slightly detuned sines give the pad its slow shimmer.
    Phasor low(2 * PI * freq / RATE), detuned(2 * PI * freq * 1.003 / RATE), octave(2 * PI * freq * 2 / RATE);
    const double perRise = 1.0 / (rise * RATE), perFall = 1.0 / (fall * RATE), end = seconds * RATE;
    Draw(start, count, [&](int64_t i) {
        const double env = std::min({1.0, i * perRise, (end - i) * perFall});
        const double v = low.Sin() + 0.6 * detuned.Sin() + 0.15 * octave.Sin();
        low.Turn();
        detuned.Turn();
        octave.Turn();
        if ((i & (RENORMALIZE_EVERY - 1)) == RENORMALIZE_EVERY - 1) {
            low.Renormalize();
            detuned.Renormalize();
            octave.Renormalize();
        }
        return gain * env * v;
    });
}

void SoundCanvas::Sweep(double at, double from, double to, double seconds, double gain) {
    int64_t start = static_cast<int64_t>(at * RATE);
    int64_t count = static_cast<int64_t>(seconds * RATE);
    double phase = 0;
    for (int64_t i = 0; i < count; ++i) {
        double u = static_cast<double>(i) / count;
        double freq = from * std::pow(to / from, u);
        phase += 2 * PI * freq / RATE;
        double env = std::min(1.0, u * 20) * (1 - u) * (1 - u);
        Add(start + i, gain * env * std::sin(phase));
    }
}

void SoundCanvas::Tick(double at, double seconds, double gain) {
    int64_t start = static_cast<int64_t>(at * RATE);
    int64_t count = static_cast<int64_t>(seconds * RATE);
    uint32_t state = 0x2545F491u;   // fixed seed: every start makes the same sound
    double low = 0;
    for (int64_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        double white = static_cast<double>(state) / 4294967295.0 * 2 - 1;
        low += 0.35 * (white - low);
        double env = std::min(1.0, i / (0.0005 * RATE)) * std::exp(-static_cast<double>(i) / (count * 0.25));
        Add(start + i, gain * env * (white - low));
    }
}

std::vector<float> SoundCanvas::Normalized(float peak) && {
    float max = 0;
    for (float s : _samples) max = std::max(max, std::abs(s));
    if (max > 0)
        for (float& s : _samples) s *= peak / max;
    return std::move(_samples);
}

} // namespace engine
