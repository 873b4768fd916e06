#include "bench/import/ReferenceAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tessaly::bench {

namespace {

constexpr double PI = 3.14159265358979323846;
// The flux rises as a sound enters the front of the window, before the window's centre reaches
// it: onsets are reported this much later (measured on the demo songs, whose notes are known).
constexpr double ONSET_LATENCY_MS = 15.0;
// A sound has decayed where its level falls 10 dB below its start and its mean level over this
// long from there lies below that too.
constexpr double DECAY_SPAN_MS = 30.0;

void Fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = x[i + k], v = x[i + k + len / 2] * wk;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// How strongly `flux` from `from` to `to` repeats every `period` frames: the length of its mean
// around a circle of that period, against its mean size (0: no period, 1: pulses exactly on it).
double Coherence(const std::vector<double>& flux, std::size_t from, std::size_t to, double period) {
    double mean = 0;
    for (std::size_t i = from; i < to; ++i) mean += flux[i];
    mean /= static_cast<double>(std::max<std::size_t>(1, to - from));
    double c = 0, s = 0, total = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double v = flux[i] - mean, angle = 2 * PI * static_cast<double>(i) / period;
        c += v * std::cos(angle);
        s += v * std::sin(angle);
        total += std::abs(v);
    }
    return total > 0 ? std::hypot(c, s) / total : 0;
}

// The best tempo of `flux` from `from` to `to` within 75-150 bpm, to `step` bpm between `lo` and `hi`.
double BestBpm(const std::vector<double>& flux, std::size_t from, std::size_t to, double frameMs, double lo, double hi, double step,
               double* coherence) {
    double best = 0, bestBpm = 0;
    for (double bpm = lo; bpm <= hi; bpm += step) {
        const double c = Coherence(flux, from, to, 60000.0 / bpm / frameMs);
        if (c > best) {
            best = c;
            bestBpm = bpm;
        }
    }
    if (coherence) *coherence = best;
    return bestBpm;
}

// How alike `flux` is to itself `lag` frames later (mean removed, against its variance), with the
// lag between two frames read by interpolation.
double Autocorrelation(const std::vector<double>& flux, double mean, double variance, double lag) {
    const auto whole = static_cast<std::size_t>(lag);
    const double part = lag - static_cast<double>(whole);
    if (variance <= 0 || whole + 1 >= flux.size()) return 0;
    double sum = 0;
    const std::size_t n = flux.size() - whole - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const double later = (1 - part) * flux[i + whole] + part * flux[i + whole + 1];
        sum += (flux[i] - mean) * (later - mean);
    }
    return sum / static_cast<double>(n) / variance;
}

// How well a beat of `period` frames explains the flux: it repeats after one, two and four beats
// (the beat and its bar) and not half-way between them.
double PulseScore(const std::vector<double>& flux, double mean, double variance, double period) {
    double score = 0;
    for (double m : {1.0, 2.0, 4.0}) score += Autocorrelation(flux, mean, variance, m * period);
    return score / 3;
}

} // namespace

double TapTempo(double bpm) {
    if (bpm <= 0) return 0;
    while (bpm < 75) bpm *= 2;
    while (bpm > 150) bpm /= 2;
    return bpm;
}

bool Reference::Loud(double ms) const {
    const auto a = static_cast<std::size_t>(std::max(0.0, ms / frameMs));
    for (std::size_t i = a; i < std::min(levelDb.size(), a + 25); ++i)
        if (levelDb[i] > quietDb) return true;
    return false;
}

double Reference::DecayMs(double ms) const {
    const auto a = static_cast<std::size_t>(std::max(0.0, ms / frameMs));
    if (a >= levelDb.size()) return 0;
    float start = levelDb[a];
    for (std::size_t i = a; i < std::min(levelDb.size(), a + 3); ++i) start = std::max(start, levelDb[i]);
    const float floor = start - 10;
    // The sound is over where its level, over the DECAY_SPAN_MS from a frame under the floor, is
    // under it: a level that grazes the floor for a frame or two and comes back is the same sound
    // wavering, where one frame's reading would end it hundreds of milliseconds early.
    const auto span = static_cast<std::size_t>(DECAY_SPAN_MS / frameMs);
    for (std::size_t i = a + 3; i < levelDb.size(); ++i) {
        if (levelDb[i] >= floor) continue;
        double power = 0;
        const std::size_t until = std::min(levelDb.size(), i + span);
        for (std::size_t k = i; k < until; ++k) power += std::pow(10.0, levelDb[k] / 10.0);
        if (10 * std::log10(power / static_cast<double>(until - i)) < floor) return static_cast<double>(i - a) * frameMs;
    }
    return durationMs - ms;
}

Reference Analyse(const std::vector<float>& mono, int rate) {
    Reference r;
    if (rate <= 0 || mono.empty()) return r;
    const auto hop = static_cast<std::size_t>(std::lround(rate * r.frameMs / 1000.0));
    std::size_t window = 1;
    while (window < 4 * hop) window <<= 1;
    r.durationMs = 1000.0 * static_cast<double>(mono.size()) / rate;
    const std::size_t frames = mono.size() / hop;
    std::vector<double> flux(frames, 0.0), previous(window / 2 + 1, 0.0);
    std::vector<std::complex<double>> x(window);
    for (std::size_t f = 0; f < frames; ++f) {
        // The frame centred on this frame's hop.
        const long centre = static_cast<long>(f * hop + hop / 2);
        double energy = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const long n = centre - static_cast<long>(window / 2) + static_cast<long>(i);
            const double v = n >= 0 && n < static_cast<long>(mono.size()) ? mono[static_cast<std::size_t>(n)] : 0.0;
            x[i] = v * (0.5 - 0.5 * std::cos(2 * PI * static_cast<double>(i) / static_cast<double>(window)));
        }
        for (std::size_t i = f * hop; i < std::min(mono.size(), (f + 1) * hop); ++i) energy += static_cast<double>(mono[i]) * mono[i];
        r.levelDb.push_back(static_cast<float>(10 * std::log10(energy / static_cast<double>(hop) + 1e-12)));
        Fft(x);
        double sum = 0;
        for (std::size_t k = 1; k <= window / 2; ++k) {
            const double m = std::log1p(100 * std::abs(x[k]));
            sum += std::max(0.0, m - previous[k]);
            previous[k] = m;
        }
        flux[f] = sum;
    }
    {
        std::vector<double> levels(r.levelDb.begin(), r.levelDb.end());
        r.quietDb = std::max(-60.0, Median(levels) - 20);
    }
    // Onsets: local peaks of the flux that stand out from the flux around them (within 1 s): more
    // than STAND_OUT of its median absolute deviation above its median. The margin follows how much
    // the flux varies there, so a peak counts over the steady churn of a dense mix as over a quiet one.
    constexpr double STAND_OUT = 2.5;
    const std::size_t around = static_cast<std::size_t>(1000 / r.frameMs);
    double lastOnset = -1e9;
    for (std::size_t f = 2; f + 2 < frames; ++f) {
        bool peak = true;
        for (std::size_t k = f - 2; k <= f + 2; ++k) peak = peak && (k == f || flux[k] < flux[f] || (k > f && flux[k] == flux[f]));
        if (!peak) continue;
        const std::size_t a = f > around ? f - around : 0, b = std::min(frames, f + around);
        // Heard: the sound that follows is above the quiet level (the frame at the peak may still be
        // the silence before a sound).
        float after = r.levelDb[f];
        for (std::size_t k = f; k < std::min(frames, f + 5); ++k) after = std::max(after, r.levelDb[k]);
        if (after <= r.quietDb) continue;
        std::vector<double> local(flux.begin() + static_cast<std::ptrdiff_t>(a), flux.begin() + static_cast<std::ptrdiff_t>(b));
        const double median = Median(local);
        for (double& v : local) v = std::abs(v - median);
        if (flux[f] < median + STAND_OUT * Median(local)) continue;
        const double t = static_cast<double>(f) * r.frameMs + ONSET_LATENCY_MS;
        if (t - lastOnset < 50) continue;
        r.onsetsMs.push_back(t);
        lastOnset = t;
    }
    // Tempo over the whole song, fine; then each 20 s window on its own, coarse.
    double coherence = 0;
    const double coarse = BestBpm(flux, 0, frames, r.frameMs, 75, 150, 0.1, &coherence);
    double bpm = BestBpm(flux, 0, frames, r.frameMs, coarse - 0.15, coarse + 0.15, 0.005, &coherence);
    {
        // The circle of one period also fits a period of another level of the metre (a beat and a half,
        // four beats in three) when the flux is busy between beats: the level whose pulse the flux
        // repeats most, after one beat, two and a bar, is the beat.
        double mean = 0, variance = 0;
        for (double v : flux) mean += v;
        mean /= static_cast<double>(frames);
        for (double v : flux) variance += (v - mean) * (v - mean);
        variance /= static_cast<double>(frames);
        double best = PulseScore(flux, mean, variance, 60000.0 / bpm / r.frameMs), chosen = bpm;
        for (double ratio : {2.0 / 3, 3.0 / 4, 4.0 / 3, 3.0 / 2}) {
            const double other = bpm * ratio;
            if (other < 75 || other > 150) continue;
            const double score = PulseScore(flux, mean, variance, 60000.0 / other / r.frameMs);
            if (score > best + 0.2) {
                best = score;
                chosen = other;
            }
        }
        if (chosen != bpm) bpm = BestBpm(flux, 0, frames, r.frameMs, chosen - 0.1, chosen + 0.1, 0.005, &coherence);
    }
    const auto span = static_cast<std::size_t>(20000 / r.frameMs);
    int windows = 0, steady = 0;
    for (std::size_t from = 0; from + span <= frames; from += span / 2) {
        double c = 0;
        const double local = BestBpm(flux, from, from + span, r.frameMs, 75, 150, 0.25, &c);
        ++windows;
        // The window's circle may again fit another level of the same metre.
        bool same = false;
        for (double ratio : {1.0, 2.0 / 3, 3.0 / 4, 4.0 / 3, 3.0 / 2}) same = same || std::abs(local - ratio * bpm) <= 0.03 * ratio * bpm;
        if (c >= 0.08 && same) ++steady;
    }
    r.steadyShare = windows ? static_cast<double>(steady) / windows : 0;
    r.bpm = bpm;
    return r;
}

} // namespace tessaly::bench
