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

void SoundCanvas::Note(double at, double freq, double seconds, double gain, double decay,
                       std::initializer_list<double> partials, double attack) {
    int64_t start = static_cast<int64_t>(at * RATE);
    int64_t count = static_cast<int64_t>(seconds * RATE);
    for (int64_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / RATE;
        double env = std::min(1.0, t / attack) * std::exp(-t / decay);
        // Fade the last 10 ms so a cut tail does not click.
        env *= std::min(1.0, static_cast<double>(count - i) / (0.01 * RATE));
        double v = 0;
        int h = 1;
        for (double amp : partials) {
            v += amp * std::exp(-t * (h - 1) * 3.0) * std::sin(2 * PI * freq * h * t);
            ++h;
        }
        Add(start + i, gain * env * v);
    }
}

void SoundCanvas::Pad(double at, double freq, double seconds, double gain) {
    int64_t start = static_cast<int64_t>(at * RATE);
    int64_t count = static_cast<int64_t>(seconds * RATE);
    const double rise = 0.35 * seconds, fall = 0.45 * seconds;
    for (int64_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / RATE;
        double env = std::min({1.0, t / rise, (seconds - t) / fall});
        // Two slightly detuned sines give the pad its slow shimmer.
        double v = std::sin(2 * PI * freq * t) + 0.6 * std::sin(2 * PI * freq * 1.003 * t) +
                   0.15 * std::sin(2 * PI * freq * 2 * t);
        Add(start + i, gain * env * v);
    }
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
