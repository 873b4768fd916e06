#include "tools/import/AudioAnalysis.h"

// The onset detector and the beat tracker are put together from aubio's parts (spectral
// descriptors, peak pickers, beat tracking), which aubio keeps behind this switch.
#define AUBIO_UNSTABLE 1
#include <aubio/aubio.h>

#include <algorithm>
#include <bit>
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
// Kept samples are 16-bit; this turns them back into full scale.
constexpr float SAMPLE_SCALE = 1.0f / 32767.0f;
// A note of the voice ends with the music when the mix decays within this long of the voice.
constexpr double FADE_AGREEMENT_MS = 150.0;
// A sound has decayed when its energy is this far below its start (10 dB).
constexpr double DECAY_RATIO = 0.1;

// aubio objects with their deleters, so every path frees them.
template <class T, void (*Delete)(T*)>
struct Deleter {
    void operator()(T* p) const {
        if (p) Delete(p);
    }
};
using Fvec = std::unique_ptr<fvec_t, Deleter<fvec_t, del_fvec>>;
using Cvec = std::unique_ptr<cvec_t, Deleter<cvec_t, del_cvec>>;
using Pitch = std::unique_ptr<aubio_pitch_t, Deleter<aubio_pitch_t, del_aubio_pitch>>;
using Fft = std::unique_ptr<aubio_fft_t, Deleter<aubio_fft_t, del_aubio_fft>>;
using Filter = std::unique_ptr<aubio_filter_t, Deleter<aubio_filter_t, del_aubio_filter>>;
using Specdesc = std::unique_ptr<aubio_specdesc_t, Deleter<aubio_specdesc_t, del_aubio_specdesc>>;
using PeakPicker = std::unique_ptr<aubio_peakpicker_t, Deleter<aubio_peakpicker_t, del_aubio_peakpicker>>;
using BeatTracker = std::unique_ptr<aubio_beattracking_t, Deleter<aubio_beattracking_t, del_aubio_beattracking>>;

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
    VoiceMeter(const std::vector<std::int16_t>& mono, int rate, unsigned size)
        : _mono(mono), _rate(rate), _size(size), _fft(new_aubio_fft(size)), _in(new_fvec(size)), _complex(new_fvec(size)),
          _spectrum(new_cvec(size)), _window(size) {
        for (unsigned i = 0; i < size; ++i) _window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * PI * i / size));
    }

    double Level(long long start, double f0) {
        if (f0 <= 0) return 0;
        const long long total = static_cast<long long>(_mono.size());
        for (unsigned i = 0; i < _size; ++i) {
            long long n = start + i;
            _in->data[i] = n >= 0 && n < total ? _mono[static_cast<std::size_t>(n)] * SAMPLE_SCALE * _window[i] : 0.0f;
        }
        // Magnitudes only: the phases would cost an arctangent a bin.
        aubio_fft_do_complex(_fft.get(), _in.get(), _complex.get());
        aubio_fft_get_norm(_complex.get(), _spectrum.get());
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
    const std::vector<std::int16_t>& _mono;
    int _rate;
    unsigned _size;
    Fft _fft;
    Fvec _in, _complex;
    Cvec _spectrum;
    std::vector<float> _window;
};

// Magnitudes are compressed as log(1 + LOG_COMPRESSION x) for the flux of new sound.
constexpr float LOG_COMPRESSION = 100.0f;

// The natural logarithm of x >= 1 to 1e-4, from its exponent and a polynomial of its mantissa:
// the flux takes one for every bin of every hop, where the library's would cost a fifth of the analysis.
float QuickLog(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
    const float logm = -1.7417939f + (2.8212026f + (-1.4699568f + (0.44717955f - 0.056570851f * m) * m) * m) * m;
    return exponent * 0.69314718f + logm;
}

// aubio's rounding of a sample position, in single precision as it computes it.
unsigned Round(float x) { return static_cast<unsigned>(std::floor(static_cast<float>(x + .5))); }

} // namespace

struct OnsetBeatTracker::State {
    unsigned window = 0, hop = 0;
    OnsetSettings settings;
    Fft fft;
    Fvec taper, recent, frame, complexSpectrum, onsetValue, picked, fluxValue, beatPicked, dfframe, predicted;
    Cvec spectrum;
    std::vector<float> logMagnitudes;
    Specdesc energy, flux;
    PeakPicker onsetPicker, beatPicker;
    BeatTracker tracker;
    // The onset detector's bookkeeping, in samples, as aubio's onset object keeps it.
    unsigned totalFrames = 0, lastOnset = 0, delay = 0, minInterOnset = 0;
    // The beat tracker's: its detection function over the last `trackWindow` hops, run every `step`.
    unsigned trackWindow = 0, step = 0, lastBeat = 0;
    int blockPos = 0;
};

OnsetBeatTracker::OnsetBeatTracker(int rate, unsigned window, unsigned hop, OnsetSettings settings) : _s(std::make_unique<State>()) {
    State& s = *_s;
    if (rate <= 0 || hop == 0 || window < hop) return;
    s.window = window;
    s.hop = hop;
    s.settings = settings;
    s.fft.reset(new_aubio_fft(window));
    char hanning[] = "hanningz";
    s.taper.reset(new_aubio_window(hanning, window));
    s.recent.reset(new_fvec(window));
    s.frame.reset(new_fvec(window));
    s.complexSpectrum.reset(new_fvec(window));
    s.spectrum.reset(new_cvec(window));
    s.logMagnitudes.assign(window / 2 + 1, 0.0f);
    s.energy.reset(new_aubio_specdesc("energy", window));
    s.flux.reset(new_aubio_specdesc("specflux", window));
    s.onsetPicker.reset(new_aubio_peakpicker());
    s.beatPicker.reset(new_aubio_peakpicker());
    s.onsetValue.reset(new_fvec(1));
    s.picked.reset(new_fvec(1));
    s.fluxValue.reset(new_fvec(1));
    s.beatPicked.reset(new_fvec(1));
    // About six seconds of the detection function, examined every quarter of it (aubio's tempo).
    s.trackWindow = std::max(4u, aubio_next_power_of_two(static_cast<uint_t>(5.8 * rate / hop)));
    s.step = s.trackWindow / 4;
    s.dfframe.reset(new_fvec(s.trackWindow));
    s.predicted.reset(new_fvec(s.step));
    s.tracker.reset(new_aubio_beattracking(s.trackWindow, hop, static_cast<uint_t>(rate)));
    if (!ok()) return;
    aubio_peakpicker_set_threshold(s.onsetPicker.get(), settings.threshold);
    aubio_peakpicker_set_threshold(s.beatPicker.get(), 0.3f);
    s.delay = static_cast<unsigned>(4.3 * hop);
    const float minioi = static_cast<float>(settings.minInterOnsetMs / 1000.);
    s.minInterOnset = Round(minioi * static_cast<float>(rate));
}

OnsetBeatTracker::~OnsetBeatTracker() = default;

bool OnsetBeatTracker::ok() const {
    const State& s = *_s;
    return s.fft && s.taper && s.energy && s.flux && s.onsetPicker && s.beatPicker && s.tracker && s.dfframe && s.predicted;
}

float OnsetBeatTracker::Hop(const float* samples, std::vector<double>& onsets, std::vector<double>& beats) {
    State& s = *_s;
    const unsigned hop = s.hop, keep = s.window - hop;
    // The window slides by a hop; it is tapered, turned half-way round (as the phase vocoder does)
    // and its magnitudes alone are taken.
    float* recent = s.recent->data;
    std::copy(recent + hop, recent + s.window, recent);
    std::copy(samples, samples + hop, recent + keep);
    fvec_weighted_copy(s.recent.get(), s.taper.get(), s.frame.get());
    fvec_shift(s.frame.get());
    aubio_fft_do_complex(s.fft.get(), s.frame.get(), s.complexSpectrum.get());
    aubio_fft_get_norm(s.complexSpectrum.get(), s.spectrum.get());
    fvec_t input{hop, const_cast<float*>(samples)};
    // The spectral flux of log magnitudes: quiet partials entering count as loud ones do.
    float rise = 0;
    {
        const float* norm = s.spectrum->norm;
        float* previous = s.logMagnitudes.data();
        for (unsigned k = 0; k < s.spectrum->length; ++k) {
            const float m = QuickLog(1.0f + LOG_COMPRESSION * norm[k]);
            rise += std::max(0.0f, m - previous[k]);
            previous[k] = m;
        }
    }

    // Onsets, as aubio's onset object finds them.
    aubio_specdesc_do(s.energy.get(), s.spectrum.get(), s.onsetValue.get());
    aubio_peakpicker_do(s.onsetPicker.get(), s.onsetValue.get(), s.picked.get());
    const float found = s.picked->data[0];
    if (found > 0) {
        if (aubio_silence_detection(&input, s.settings.silenceDb) != 1) {
            const unsigned at = s.totalFrames + Round(found * static_cast<float>(hop));
            if (s.lastOnset + s.minInterOnset < at && !(s.lastOnset > 0 && s.delay > at)) {
                s.lastOnset = std::max(s.delay, at);
                onsets.push_back(s.lastOnset - s.delay);
            }
        }
    } else if (s.totalFrames <= s.delay && aubio_silence_detection(&input, s.settings.silenceDb) == 0 &&
               (s.totalFrames == 0 || s.lastOnset + s.minInterOnset < s.totalFrames)) {
        // Sound from the very start is an onset there.
        s.lastOnset = s.totalFrames + s.delay;
        if (s.delay / hop > 0) onsets.push_back(s.lastOnset - s.delay);
    }

    // Beats, as aubio's tempo object tracks them.
    aubio_specdesc_do(s.flux.get(), s.spectrum.get(), s.fluxValue.get());
    float* df = s.dfframe->data;
    if (s.blockPos == static_cast<int>(s.step) - 1) {
        aubio_beattracking_do(s.tracker.get(), s.dfframe.get(), s.predicted.get());
        std::copy(df + s.step, df + s.trackWindow, df);
        std::fill(df + s.trackWindow - s.step, df + s.trackWindow, 0.0f);
        s.blockPos = -1;
    }
    ++s.blockPos;
    aubio_peakpicker_do(s.beatPicker.get(), s.fluxValue.get(), s.beatPicked.get());
    df[s.trackWindow - s.step + static_cast<unsigned>(s.blockPos)] = aubio_peakpicker_get_thresholded_input(s.beatPicker.get())->data[0];
    float beat = 0;
    bool any = false;
    const float* predicted = s.predicted->data;
    for (unsigned i = 1; static_cast<float>(i) < predicted[0]; ++i) {
        if (static_cast<float>(s.blockPos) != std::floor(predicted[i])) continue;
        beat = predicted[i] - std::floor(predicted[i]);
        if (aubio_silence_detection(&input, -90.0f) == 1) beat = 0;
        s.lastBeat = s.totalFrames + Round(beat * static_cast<float>(hop));
        any = true;
    }
    if (any && beat > 0) beats.push_back(s.lastBeat);
    s.totalFrames += hop;
    return rise;
}

namespace {

// A tracked beat with its place on the half-beat grid.
struct Counted {
    double t;
    long k;
};

// Counts the beats on a half-beat grid from one beat to the next, with the half-beat taken from the
// steps that fell on it lately (so a drifting tempo is followed). A stray beat between two
// half-beats is counted to the nearest one and lies off the fitted grid; the beats after it count
// on from it, so the tracker's jump to the off-beat or back loses nothing.
std::vector<Counted> CountHalfBeats(const std::vector<double>& beats, double half) {
    std::vector<Counted> counted{{beats.front(), 0}};
    std::vector<double> recent;
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const double d = (beats[i] - beats[i - 1]) / half;
        const double r = std::max(1.0, std::round(d));
        counted.push_back({beats[i], counted.back().k + static_cast<long>(r)});
        if (r > 8 || std::abs(d - r) > 0.25) continue;
        recent.push_back((beats[i] - beats[i - 1]) / r);
        if (recent.size() > 16) recent.erase(recent.begin());
        half = Median(recent);
    }
    return counted;
}

// The least-squares line t = a + s * k through `points` in [from, to), weighted by `weight(k)`.
struct Line {
    double a = 0, s = 0;
    bool ok = false;
};
template <class Weight>
Line FitLine(const std::vector<Counted>& points, std::size_t from, std::size_t to, Weight weight) {
    double sw = 0, sk = 0, st = 0, skk = 0, skt = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double w = weight(points[i].k), k = static_cast<double>(points[i].k);
        sw += w;
        sk += w * k;
        st += w * points[i].t;
        skk += w * k * k;
        skt += w * k * points[i].t;
    }
    Line line;
    const double det = sw * skk - sk * sk;
    if (sw <= 0 || det <= 1e-9) return line;
    line.s = (sw * skt - sk * st) / det;
    line.a = (st - line.s * sk) / sw;
    line.ok = line.s > 0;
    return line;
}

} // namespace

void FitBeatGrid(const std::vector<double>& beats, AudioAnalysis& out, double durationMs) {
    if (beats.size() < 8) return;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
    const double period0 = Median(intervals);
    if (period0 <= 0) return;
    // The tracker's beats, on the beat or the off-beat, counted in half-beats.
    std::vector<Counted> counted = CountHalfBeats(beats, period0 / 2);
    if (counted.size() < 8) return;
    const Line whole = FitLine(counted, 0, counted.size(), [](long) { return 1.0; });
    if (!whole.ok) return;
    // Around each half-beat, the line through the beats within WINDOW half-beats (tricube weights):
    // the grid bends with a gentle drift and is smooth from one section to the next.
    constexpr long WINDOW = 64;
    const long first = counted.front().k, last = counted.back().k;
    std::vector<double> grid(static_cast<std::size_t>(last - first + 1)), slopes;
    std::size_t from = 0, to = 0;
    for (long k = first; k <= last; ++k) {
        while (from < counted.size() && counted[from].k < k - WINDOW) ++from;
        while (to < counted.size() && counted[to].k <= k + WINDOW) ++to;
        Line local = FitLine(counted, from, to, [k](long j) {
            const double x = std::abs(static_cast<double>(j - k)) / (WINDOW + 1);
            return std::pow(1 - x * x * x, 3);
        });
        if (!local.ok || to - from < 6) local = whole;
        else slopes.push_back(local.s);
        grid[static_cast<std::size_t>(k - first)] = local.a + local.s * static_cast<double>(k);
    }
    auto gridAt = [&](long k) {
        if (k < first) return grid.front() - whole.s * static_cast<double>(first - k);
        if (k > last) return grid.back() + whole.s * static_cast<double>(k - last);
        return grid[static_cast<std::size_t>(k - first)];
    };
    // A beat on the grid lies within a tenth of a beat of its half-beat.
    int onGrid = 0;
    long even = 0, odd = 0;
    std::vector<Counted> kept;
    for (const Counted& c : counted) {
        if (std::abs(c.t - gridAt(c.k)) > 0.2 * whole.s) continue;
        ++onGrid;
        kept.push_back(c);
        (((c.k - first) % 2) == 0 ? even : odd) += 1;
    }
    if (kept.size() < 8) return;
    // The song's tempo: the typical one of its sections (a beat the tracker counted a half-beat
    // off shifts the beats after it, and tilts a line through all of them, but no section's).
    const double halfBeat = slopes.empty() ? whole.s : Median(slopes);
    // The beat is the half of the grid the tracker kept to most; tiles follow a beat a player taps
    // along to, 75-150 bpm.
    long stride = 2;
    const long parity = even >= odd ? 0 : 1;
    double bpm = 60000.0 / (2 * halfBeat);
    while (bpm < 75 && stride > 1) {
        bpm *= 2;
        stride /= 2;
    }
    while (bpm > 150) {
        bpm /= 2;
        stride *= 2;
    }
    const double end = std::max(durationMs, beats.back());
    long k0 = first + parity;
    while (gridAt(k0 - stride) >= 0) k0 -= stride;
    std::vector<double> grid2;
    for (long k = k0; gridAt(k) <= end; k += stride) {
        const double t = gridAt(k);
        if (t >= 0) grid2.push_back(t);
    }
    if (grid2.size() < 2) return;
    out.bpm = bpm;
    out.beats = std::move(grid2);
    out.beatPhaseMs = out.beats.front();
    out.beatConfidence = static_cast<double>(onGrid) / static_cast<double>(beats.size());
}

bool AudioAnalysis::Loud(double fromMs, double toMs) const {
    const auto a = static_cast<std::size_t>(std::max(0.0, fromMs / LEVEL_BLOCK_MS));
    const auto b = static_cast<std::size_t>(std::max(0.0, toMs / LEVEL_BLOCK_MS));
    for (std::size_t i = a; i <= b && i < levelDb.size(); ++i)
        if (levelDb[i] > quietDb) return true;
    return false;
}

struct SongAnalyser::State {
    int rate = 0;
    unsigned hop = 0, onsetWindow = 0, pitchWindow = 0;
    double msPerSample = 0;
    std::unique_ptr<OnsetBeatTracker> onsetsAndBeats;
    Pitch pitch;
    Filter voiceBand;
    Fvec high, in, pitchOut;
    unsigned filled = 0;                   // samples of the hop being gathered
    std::vector<std::int16_t> samples;     // every sample so far
    std::vector<float> pitchAt;            // MIDI note of each hop, 0 when unsure
    std::vector<float> hopEnergy;          // mean square of each hop
    std::vector<float> hopFlux;            // new sound entering in each hop
    std::vector<double> candidates, beats;   // samples while they are found, ms from Finish on
    bool ok() const { return onsetsAndBeats && onsetsAndBeats->ok() && pitch; }

    void Hop() {
        hopFlux.push_back(onsetsAndBeats->Hop(in->data, candidates, beats));
        aubio_filter_do_outplace(voiceBand.get(), in.get(), high.get());
        aubio_pitch_do(pitch.get(), high.get(), pitchOut.get());
        const float p = pitchOut->data[0];
        pitchAt.push_back(p >= LOWEST_VOICE && p <= HIGHEST_VOICE ? p : 0.0f);
        double e = 0;
        for (unsigned i = 0; i < hop; ++i) e += static_cast<double>(in->data[i]) * in->data[i];
        hopEnergy.push_back(static_cast<float>(e / hop));
    }
};

SongAnalyser::SongAnalyser(int rate, std::int64_t expectedFrames) : _s(std::make_unique<State>()) {
    State& s = *_s;
    s.rate = rate;
    if (rate <= 0) return;
    if (expectedFrames > 0) s.samples.reserve(static_cast<std::size_t>(expectedFrames) + 8192);
    s.hop = HopFor(rate);
    s.onsetWindow = 4 * s.hop;
    s.pitchWindow = 8 * s.hop;
    s.msPerSample = 1000.0 / rate;
    aubio_log_set_level_function(AUBIO_LOG_WRN, nullptr, nullptr);
    s.onsetsAndBeats = std::make_unique<OnsetBeatTracker>(rate, s.onsetWindow, s.hop);
    s.pitch.reset(new_aubio_pitch("yinfft", s.pitchWindow, s.hop, static_cast<uint_t>(rate)));
    if (!s.ok()) return;
    aubio_pitch_set_unit(s.pitch.get(), "midi");
    aubio_pitch_set_silence(s.pitch.get(), -50.0f);
    s.voiceBand = HighPass(VOICE_BAND_HZ, rate);
    s.high.reset(new_fvec(s.hop));
    s.in.reset(new_fvec(s.hop));
    s.pitchOut.reset(new_fvec(1));
}

SongAnalyser::~SongAnalyser() = default;

void SongAnalyser::Feed(const float* mono, std::size_t count) {
    State& s = *_s;
    if (!s.ok()) return;
    const std::size_t kept = s.samples.size();
    s.samples.resize(kept + count);
    std::int16_t* out = s.samples.data() + kept;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::clamp(mono[i], -1.0f, 1.0f);
        out[i] = static_cast<std::int16_t>(v * 32767.0f + (v >= 0 ? 0.5f : -0.5f));
        s.in->data[s.filled++] = v;
        if (s.filled == s.hop) {
            s.Hop();
            s.filled = 0;
        }
    }
}

AudioAnalysis Analyse(const std::vector<float>& mono, int rate) {
    SongAnalyser analyser(rate, static_cast<std::int64_t>(mono.size()));
    analyser.Feed(mono.data(), mono.size());
    return analyser.Finish();
}

AudioAnalysis SongAnalyser::Finish() {
    State& s = *_s;
    AudioAnalysis out;
    if (s.rate <= 0 || !s.ok()) return out;
    const int rate = s.rate;
    const unsigned hop = s.hop, onsetWindow = s.onsetWindow, pitchWindow = s.pitchWindow;
    const double msPerSample = s.msPerSample;
    const std::vector<std::int16_t>& mono = s.samples;
    out.durationMs = 1000.0 * static_cast<double>(mono.size()) / rate;
    const std::size_t hops = s.pitchAt.size();
    const double hopMs = hop * msPerSample;
    // A pitch is trusted where it holds over three hops (aubio reports one in every window,
    // noise and drums included).
    std::vector<float> pitchAt(hops, 0.0f);
    for (std::size_t h = 1; h + 1 < hops; ++h)
        if (s.pitchAt[h] > 0 && std::abs(s.pitchAt[h] - s.pitchAt[h - 1]) < 0.5f && std::abs(s.pitchAt[h + 1] - s.pitchAt[h]) < 0.5f)
            pitchAt[h] = s.pitchAt[h];
    std::vector<float>().swap(s.pitchAt);
    for (double& t : s.candidates) t *= msPerSample;
    for (double& t : s.beats) t *= msPerSample;
    out.rawOnsets = static_cast<int>(s.candidates.size());
    FitBeatGrid(s.beats, out, out.durationMs);

    // The loudness, block by block (its loudest hop), and the song's quiet level: well below the
    // typical loudness of its hops.
    {
        const auto perBlock = static_cast<std::size_t>(std::max(1.0, AudioAnalysis::LEVEL_BLOCK_MS / hopMs));
        std::vector<double> levels;
        levels.reserve(hops);
        for (std::size_t h = 0; h < hops; ++h) levels.push_back(10 * std::log10(s.hopEnergy[h] + 1e-12));
        for (std::size_t h = 0; h < hops; h += perBlock)
            out.levelDb.push_back(static_cast<float>(*std::max_element(levels.begin() + static_cast<std::ptrdiff_t>(h),
                                                                       levels.begin() + static_cast<std::ptrdiff_t>(std::min(hops, h + perBlock)))));
        out.quietDb = std::max(-60.0, Median(std::move(levels)) - 20.0);
    }
    // The energy of the mix from hop `a` to hop `b` (exclusive), as a mean.
    auto energy = [&](long a, long b) {
        a = std::max(0L, a);
        b = std::min(static_cast<long>(hops), b);
        double e = 0;
        for (long h = a; h < b; ++h) e += s.hopEnergy[static_cast<std::size_t>(h)];
        return b > a ? e / static_cast<double>(b - a) : 0.0;
    };
    auto hopOf = [&](double ms) { return static_cast<long>(std::floor(ms / hopMs)); };
    // How long the mix sounds from `t` on: until its energy falls 10 dB below the peak of its attack
    // (the loudest 10 ms of the first 30 ms) for two 10 ms in a row; a drum hit over a held chord
    // ends with the hit, not with the chord. The end is clear when the mix stays down over the
    // 100 ms after it, or the sound outlasts MAX_SOUND_MS; over a texture that hovers at that level
    // it is not, and the sound has no length a hold could follow.
    struct Sound {
        double lengthMs = 0;
        bool clearEnd = false;
    };
    auto soundOf = [&](double t) {
        const long h0 = hopOf(t);
        const long smooth = std::max(2L, hopOf(10));
        double startEnergy = 0;
        for (long h = h0; h + smooth <= h0 + std::max(smooth, hopOf(30)); ++h) startEnergy = std::max(startEnergy, energy(h, h + smooth));
        const double floor = DECAY_RATIO * startEnergy;
        const long limit = h0 + hopOf(MAX_SOUND_MS);
        for (long h = h0 + std::max(2L, hopOf(30)); h < limit && h < static_cast<long>(hops); ++h)
            if (energy(h, h + smooth) < floor && energy(h + smooth, h + 2 * smooth) < floor)
                return Sound{std::min(MAX_SOUND_MS, (h - h0) * hopMs), energy(h, h + std::max(smooth, hopOf(100))) < floor};
        return Sound{std::min(MAX_SOUND_MS, std::min(out.durationMs - t, (limit - h0) * hopMs)), true};
    };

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

    // How far the new sound entering at hop `h` (the largest flux over the 30 ms from just before it)
    // stands out from the flux within 1 s around it, in median absolute deviations above its median.
    auto salience = [&](long h) {
        const long span = std::max(1L, hopOf(1000));
        const long from = std::max(0L, h - span), to = std::min(static_cast<long>(hops), h + span);
        if (to <= from) return 0.0;
        double peak = 0;
        for (long k = std::max(from, h - 1); k <= std::min(to - 1, h + std::max(2L, hopOf(25))); ++k)
            peak = std::max(peak, static_cast<double>(s.hopFlux[static_cast<std::size_t>(k)]));
        std::vector<double> around(s.hopFlux.begin() + from, s.hopFlux.begin() + to);
        const double median = Median(around);
        for (double& v : around) v = std::abs(v - median);
        return (peak - median) / (Median(std::move(around)) + 1e-6);
    };
    // Every onset of the mix, with how much louder the music gets there.
    for (double t : s.candidates) {
        const long h = hopOf(t);
        const double after = energy(h, h + std::max(2L, hopOf(30)));
        const double before = energy(h - hopOf(60), h - hopOf(10));
        Accent a;
        a.timeMs = t;
        a.strength = std::max(0.0, 10 * std::log10((after + 1e-10) / (before + 1e-10))) + 1e-3;
        const Sound sound = soundOf(t);
        a.lengthMs = sound.clearEnd ? sound.lengthMs : 0;
        a.salience = salience(h);
        a.levelDb = 10 * std::log10(after + 1e-12);
        out.accents.push_back(a);
    }

    VoiceMeter meter(mono, rate, onsetWindow);
    const double windowMs = onsetWindow * msPerSample;
    std::vector<VoiceOnset> voice;
    std::size_t firstHop = 0;
    for (double t : s.candidates) {
        while (firstHop < hops && hopCentreMs(firstHop) < t - 100) ++firstHop;
        VoiceOnset v;
        v.timeMs = t;
        v.levelDb = 10 * std::log10(energy(hopOf(t), hopOf(t) + std::max(2L, hopOf(30))) + 1e-12);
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

    // How long each note sounds: until the voice fades to a third of its start, the mix decays or
    // the next onset.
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
        const Sound mix = soundOf(v.timeMs);
        const double voiceLength = std::max(0.0, end - v.timeMs);
        v.lengthMs = std::min({voiceLength, mix.lengthMs, MAX_SOUND_MS});
        v.fades = mix.clearEnd && std::abs(voiceLength - mix.lengthMs) <= FADE_AGREEMENT_MS;
    }

    // Loudness against the notes around it, so a quiet verse and a loud chorus both have their
    // strong notes.
    auto relative = [](auto& items, auto value) {
        std::vector<double> strengths(items.size());
        for (std::size_t i = 0, from = 0, to = 0; i < items.size(); ++i) {
            while (items[from].timeMs < items[i].timeMs - LOUDNESS_WINDOW_MS / 2) ++from;
            while (to < items.size() && items[to].timeMs <= items[i].timeMs + LOUDNESS_WINDOW_MS / 2) ++to;
            std::vector<double> around;
            for (std::size_t k = from; k < to; ++k) around.push_back(value(items[k]));
            const double typical = Median(around);
            strengths[i] = typical > 0 ? value(items[i]) / typical : 0;
        }
        return strengths;
    };
    const auto voiceStrengths = relative(voice, [](const VoiceOnset& v) { return v.strength; });
    for (std::size_t i = 0; i < voice.size(); ++i) voice[i].strength = voiceStrengths[i];
    const auto accentStrengths = relative(out.accents, [](const Accent& a) { return a.strength; });
    for (std::size_t i = 0; i < out.accents.size(); ++i) out.accents[i].strength = accentStrengths[i];
    out.onsets = std::move(voice);
    RefineTempo(out);
    return out;
}

namespace {

// How strongly the accents recur every `periodMs`: the length of their mean around a circle of that
// period, weighted by strength (1: every accent on one phase).
double AccentCoherence(const std::vector<Accent>& accents, double periodMs) {
    double c = 0, s = 0, total = 0;
    for (const Accent& a : accents) {
        const double angle = 2 * M_PI * a.timeMs / periodMs;
        c += a.strength * std::cos(angle);
        s += a.strength * std::sin(angle);
        total += a.strength;
    }
    return total > 0 ? std::hypot(c, s) / total : 0;
}

} // namespace

void RefineTempo(AudioAnalysis& out) {
    if (out.bpm <= 0 || out.accents.size() < 32) return;
    // Over a whole song the circle is sharp: a tempo 0.2 % off slips a beat in 500 and loses it.
    // Accents on the off-beat cancel those on the beat around a circle of one beat, so the half-beat's
    // circle counts too.
    auto recurrence = [&](double bpm) {
        return AccentCoherence(out.accents, 60000.0 / bpm) + AccentCoherence(out.accents, 30000.0 / bpm);
    };
    const double here = recurrence(out.bpm);
    double best = here, bestBpm = out.bpm;
    for (double bpm = out.bpm * 0.97; bpm <= out.bpm * 1.03; bpm += 0.005) {
        const double c = recurrence(bpm);
        if (c > best) {
            best = c;
            bestBpm = bpm;
        }
    }
    if (std::abs(bestBpm - out.bpm) > 0.003 * out.bpm && best > 1.25 * here) out.bpm = bestBpm;
}

} // namespace tessaly::songs
