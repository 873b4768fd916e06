#include "tools/import/AudioAnalysis.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessaly::songs {

namespace {

constexpr double PI = 3.14159265358979323846;
// A candidate onset starts a note of the voice when the voice's harmonics get this much louder there:
// a drum hit over a held note leaves them as they were.
constexpr double MIN_RISE = 2.5;
// A note of the voice still sounds at this share of its start 40 ms later; a drum's ring has died.
constexpr double MIN_SUSTAIN = 0.3;
// The voice's range in MIDI notes: above the bass and the kick drum's thump.
constexpr float LOWEST_VOICE = 40.0f;
constexpr float HIGHEST_VOICE = 100.0f;
// The pitch tracker listens above this frequency: the melody's harmonics pass, the bass and the
// kick drum do not outweigh them.
constexpr double VOICE_BAND_HZ = 400.0;
// How far below the pitches around it, in semitones, an onset still belongs to the tune.
constexpr double MAX_BELOW_TUNE = 12.0;
// A note's loudness is measured against the notes within this window around it.
constexpr double LOUDNESS_WINDOW_MS = 16000.0;

// aubio objects with their deleters, so every path frees them.
template <class T, void (*Delete)(T*)>
struct Deleter {
    void operator()(T* p) const {
        if (p) Delete(p);
    }
};
using Fvec = std::unique_ptr<fvec_t, Deleter<fvec_t, del_fvec>>;
using Cvec = std::unique_ptr<cvec_t, Deleter<cvec_t, del_cvec>>;
using Onset = std::unique_ptr<aubio_onset_t, Deleter<aubio_onset_t, del_aubio_onset>>;
using Tempo = std::unique_ptr<aubio_tempo_t, Deleter<aubio_tempo_t, del_aubio_tempo>>;
using Pitch = std::unique_ptr<aubio_pitch_t, Deleter<aubio_pitch_t, del_aubio_pitch>>;
using Fft = std::unique_ptr<aubio_fft_t, Deleter<aubio_fft_t, del_aubio_fft>>;
using Filter = std::unique_ptr<aubio_filter_t, Deleter<aubio_filter_t, del_aubio_filter>>;

// A second-order high-pass at `hz` (the audio cookbook's biquad), so the pitch tracker hears the
// voice rather than the bass and the kick drum below it.
Filter HighPass(double hz, int rate) {
    const double w = 2 * 3.14159265358979323846 * hz / rate, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
    const double a0 = 1 + alpha;
    return Filter(new_aubio_filter_biquad((1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0));
}

// A hop of about 6 ms whatever the rate, as a power of two.
unsigned HopFor(int rate) {
    unsigned hop = 32;
    while (hop * 2 * 172 <= static_cast<unsigned>(rate)) hop *= 2;
    return hop;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The loudness of a harmonic voice at `f0` Hz in the window of `size` samples from `start`: the
// magnitudes at its first harmonics, each the largest within a bin of where it should be.
class VoiceMeter {
public:
    VoiceMeter(const std::vector<float>& mono, int rate, unsigned size)
        : _mono(mono), _rate(rate), _size(size), _fft(new_aubio_fft(size)), _in(new_fvec(size)), _spectrum(new_cvec(size)),
          _window(size) {
        for (unsigned i = 0; i < size; ++i) _window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * PI * i / size));
    }

    double Level(long long start, double f0) {
        if (f0 <= 0) return 0;
        const long long total = static_cast<long long>(_mono.size());
        for (unsigned i = 0; i < _size; ++i) {
            long long n = start + i;
            _in->data[i] = n >= 0 && n < total ? _mono[static_cast<std::size_t>(n)] * _window[i] : 0.0f;
        }
        aubio_fft_do(_fft.get(), _in.get(), _spectrum.get());
        const double binHz = static_cast<double>(_rate) / _size;
        const int bins = static_cast<int>(_size / 2 + 1);
        double sum = 0;
        for (int h = 1; h <= 6; ++h) {
            const double f = h * f0;
            if (f > 0.45 * _rate) break;
            const int centre = static_cast<int>(std::lround(f / binHz));
            float best = 0;
            for (int k = std::max(0, centre - 1); k <= std::min(bins - 1, centre + 1); ++k)
                best = std::max(best, _spectrum->norm[k]);
            sum += best;
        }
        return sum;
    }

    unsigned size() const { return _size; }

private:
    const std::vector<float>& _mono;
    int _rate;
    unsigned _size;
    Fft _fft;
    Fvec _in;
    Cvec _spectrum;
    std::vector<float> _window;
};

// How closely `beats` keep to a grid of `period` ms: the length of the mean of their phases on it as
// unit vectors (1 when every beat lies on one phase, near 0 when they fall anywhere), and that phase.
struct GridFit {
    double concentration = 0;
    double phase = 0;
};
GridFit PhaseOn(const std::vector<double>& beats, double period) {
    double c = 0, s = 0;
    for (double t : beats) {
        const double angle = 2 * PI * t / period;
        c += std::cos(angle);
        s += std::sin(angle);
    }
    const double n = static_cast<double>(beats.size());
    GridFit fit;
    fit.concentration = std::hypot(c, s) / n;
    const double angle = std::atan2(s, c);
    fit.phase = (angle < 0 ? angle + 2 * PI : angle) / (2 * PI) * period;
    return fit;
}

// The least-squares line t = phase + k * period through the beats within `tolerance` (a share of the
// period) of the grid given; false when too few are.
bool RefineLine(const std::vector<double>& beats, double tolerance, double& period, double& phase) {
    double sk = 0, st = 0, skk = 0, skt = 0;
    int n = 0;
    for (double t : beats) {
        const double k = std::round((t - phase) / period);
        if (std::abs(t - phase - k * period) > tolerance * period) continue;
        sk += k;
        st += t;
        skk += k * k;
        skt += k * t;
        ++n;
    }
    const double det = n * skk - sk * sk;
    if (n < 8 || det <= 0) return false;
    const double p = (n * skt - sk * st) / det;
    if (p <= 0) return false;
    period = p;
    phase = (st - period * sk) / n;
    return true;
}

} // namespace

// The beat grid that the most tracked beats agree with. The beat tracker counts in whole hops, so
// its intervals run a little short and it catches up every few beats, and it may follow the
// off-beat for a passage: the grid is the period near the median interval on which the beats'
// phases agree best over the whole song, then the least-squares line through the beats on it.
void FitBeatGrid(const std::vector<double>& beats, AudioAnalysis& out) {
    if (beats.size() < 8) return;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
    const double period0 = Median(intervals);
    if (period0 <= 0) return;
    // Steps fine enough that the phase moves by at most a fiftieth of a beat over the song.
    const double span = std::max(beats.back() - beats.front(), period0);
    const double step = std::max(1e-3, 0.02 * period0 * period0 / span);
    double period = period0;
    GridFit best = PhaseOn(beats, period0);
    for (double p = period0 * 0.96; p <= period0 * 1.04; p += step) {
        const GridFit fit = PhaseOn(beats, p);
        if (fit.concentration > best.concentration) {
            best = fit;
            period = p;
        }
    }
    double phase = best.phase;
    if (!RefineLine(beats, 0.2, period, phase)) return;
    RefineLine(beats, 0.1, period, phase);
    if (period <= 0) return;
    int onGrid = 0;
    for (double t : beats) {
        const double k = std::round((t - phase) / period);
        if (std::abs(t - phase - k * period) <= 0.1 * period) ++onGrid;
    }
    double bpm = 60000.0 / period;
    // Tiles follow a beat a player can tap along to.
    while (bpm < 75) bpm *= 2;
    while (bpm > 150) bpm /= 2;
    out.bpm = bpm;
    const double beat = 60000.0 / bpm;
    out.beatPhaseMs = phase - std::floor(phase / beat) * beat;
    out.beatConfidence = static_cast<double>(onGrid) / static_cast<double>(beats.size());
}

AudioAnalysis Analyse(const std::vector<float>& mono, int rate) {
    AudioAnalysis out;
    if (rate <= 0) return out;
    out.durationMs = 1000.0 * static_cast<double>(mono.size()) / rate;
    const unsigned hop = HopFor(rate);
    const unsigned onsetWindow = 4 * hop;
    const unsigned pitchWindow = 8 * hop;
    const double msPerSample = 1000.0 / rate;

    aubio_log_set_level_function(AUBIO_LOG_WRN, nullptr, nullptr);
    Onset onset(new_aubio_onset("energy", onsetWindow, hop, static_cast<uint_t>(rate)));
    Tempo tempo(new_aubio_tempo("specflux", onsetWindow, hop, static_cast<uint_t>(rate)));
    Pitch pitch(new_aubio_pitch("yinfft", pitchWindow, hop, static_cast<uint_t>(rate)));
    if (!onset || !tempo || !pitch) return out;
    aubio_onset_set_threshold(onset.get(), 0.05f);
    aubio_onset_set_minioi_ms(onset.get(), 45.0f);
    aubio_onset_set_silence(onset.get(), -60.0f);
    aubio_pitch_set_unit(pitch.get(), "midi");
    aubio_pitch_set_silence(pitch.get(), -50.0f);

    Filter voiceBand = HighPass(VOICE_BAND_HZ, rate);
    Fvec high(new_fvec(hop));
    Fvec in(new_fvec(hop)), onsetOut(new_fvec(1)), tempoOut(new_fvec(2)), pitchOut(new_fvec(1));
    const std::size_t hops = mono.size() / hop;
    std::vector<float> pitchAt(hops, 0.0f);   // MIDI note of each hop, 0 when unsure
    std::vector<double> candidates, beats;
    for (std::size_t h = 0; h < hops; ++h) {
        std::copy_n(mono.data() + h * hop, hop, in->data);
        aubio_onset_do(onset.get(), in.get(), onsetOut.get());
        if (onsetOut->data[0] > 0) candidates.push_back(aubio_onset_get_last(onset.get()) * msPerSample);
        aubio_tempo_do(tempo.get(), in.get(), tempoOut.get());
        if (tempoOut->data[0] > 0) beats.push_back(aubio_tempo_get_last(tempo.get()) * msPerSample);
        aubio_filter_do_outplace(voiceBand.get(), in.get(), high.get());
        aubio_pitch_do(pitch.get(), high.get(), pitchOut.get());
        if (pitchOut->data[0] >= LOWEST_VOICE && pitchOut->data[0] <= HIGHEST_VOICE) pitchAt[h] = pitchOut->data[0];
    }
    // A pitch is trusted where it holds over three hops (aubio reports one in every window,
    // noise and drums included).
    {
        std::vector<float> steady(hops, 0.0f);
        for (std::size_t h = 1; h + 1 < hops; ++h)
            if (pitchAt[h] > 0 && std::abs(pitchAt[h] - pitchAt[h - 1]) < 0.5f && std::abs(pitchAt[h + 1] - pitchAt[h]) < 0.5f)
                steady[h] = pitchAt[h];
        pitchAt = std::move(steady);
    }
    out.rawOnsets = static_cast<int>(candidates.size());
    FitBeatGrid(beats, out);

    // The pitch estimate of hop h describes the window that ends with that hop.
    auto hopCentreMs = [&](std::size_t h) { return ((h + 1.0) * hop - pitchWindow / 2.0) * msPerSample; };
    // The median trusted pitch of the hops centred between the two times, searched from `firstHop`.
    auto pitchBetween = [&](std::size_t firstHop, double fromMs, double toMs) {
        std::vector<double> values;
        for (std::size_t h = firstHop; h < hops; ++h) {
            const double c = hopCentreMs(h);
            if (c < fromMs) continue;
            if (c > toMs) break;
            if (pitchAt[h] > 0) values.push_back(pitchAt[h]);
        }
        return values.size() >= 2 ? Median(values) : 0.0;
    };
    auto sampleAt = [&](double ms) { return static_cast<long long>(std::llround(ms / msPerSample)); };

    VoiceMeter meter(mono, rate, onsetWindow);
    const double windowMs = onsetWindow * msPerSample;
    std::vector<VoiceOnset> voice;
    std::size_t firstHop = 0;
    for (double t : candidates) {
        while (firstHop < hops && hopCentreMs(firstHop) < t - 100) ++firstHop;
        VoiceOnset v;
        v.timeMs = t;
        v.pitch = pitchBetween(firstHop, t + 12, t + 70);
        if (v.pitch > 0) {
            const double f0 = 440.0 * std::pow(2.0, (v.pitch - 69) / 12.0);
            double after = 0;
            for (double offset : {-4.0, 4.0, 12.0}) after = std::max(after, meter.Level(sampleAt(t + offset), f0));
            const double before =
                std::min(meter.Level(sampleAt(t - 4 - windowMs), f0), meter.Level(sampleAt(t - 16 - windowMs), f0));
            v.strength = after;
            v.rise = after / (before + 1e-4);
            v.sustain = after > 0 ? meter.Level(sampleAt(t + 40), f0) / after : 0;
        }
        out.candidates.push_back(v);
        if (v.pitch > 0 && v.sustain >= MIN_SUSTAIN && v.rise >= MIN_RISE) voice.push_back(v);
    }

    // The dominant voice is the line above the accompaniment: an onset whose pitch lies far below
    // the pitches around it is the bass or a chord under the tune.
    {
        std::vector<VoiceOnset> tune;
        for (std::size_t i = 0, from = 0, to = 0; i < voice.size(); ++i) {
            while (voice[from].timeMs < voice[i].timeMs - LOUDNESS_WINDOW_MS / 2) ++from;
            while (to < voice.size() && voice[to].timeMs <= voice[i].timeMs + LOUDNESS_WINDOW_MS / 2) ++to;
            std::vector<double> around;
            for (std::size_t k = from; k < to; ++k) around.push_back(voice[k].pitch);
            if (voice[i].pitch >= Median(around) - MAX_BELOW_TUNE) tune.push_back(voice[i]);
        }
        voice = std::move(tune);
    }

    // How long each note sounds: until the voice fades to a third of its start or the next onset.
    for (std::size_t i = 0; i < voice.size(); ++i) {
        VoiceOnset& v = voice[i];
        const double next = i + 1 < voice.size() ? voice[i + 1].timeMs : out.durationMs;
        const double f0 = 440.0 * std::pow(2.0, (v.pitch - 69) / 12.0);
        double end = next;
        const double step = 2 * windowMs;
        for (double t = v.timeMs + step; t + windowMs < next; t += step) {
            if (meter.Level(sampleAt(t), f0) < v.strength / 3) {
                end = t + windowMs / 2;
                break;
            }
        }
        v.lengthMs = std::max(0.0, end - v.timeMs);
    }

    // Loudness against the notes around it, so a quiet verse and a loud chorus both have their
    // strong notes.
    std::vector<double> strengths(voice.size());
    for (std::size_t i = 0, from = 0, to = 0; i < voice.size(); ++i) {
        while (voice[from].timeMs < voice[i].timeMs - LOUDNESS_WINDOW_MS / 2) ++from;
        while (to < voice.size() && voice[to].timeMs <= voice[i].timeMs + LOUDNESS_WINDOW_MS / 2) ++to;
        std::vector<double> around;
        for (std::size_t k = from; k < to; ++k) around.push_back(voice[k].strength);
        const double typical = Median(around);
        strengths[i] = typical > 0 ? voice[i].strength / typical : 0;
    }
    for (std::size_t i = 0; i < voice.size(); ++i) voice[i].strength = strengths[i];
    out.onsets = std::move(voice);
    return out;
}

} // namespace tessaly::songs
