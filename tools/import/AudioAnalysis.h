#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaly::songs {

// One onset of the dominant voice: where a pitched note starts in the music.
struct VoiceOnset {
    double timeMs = 0;     // from the start of the audio
    double lengthMs = 0;   // how long the note sounds: until the next onset or until it fades (at most 4 s)
    double pitch = 0;      // MIDI note number (fractional) of the voice just after the onset
    double strength = 0;   // the voice's loudness right after the onset, relative to the notes around it (median 1)
    double rise = 0;       // how much louder the voice gets at the onset (after / before)
    double sustain = 0;    // the voice's loudness 40 ms after the onset, relative to right after it
    bool fades = false;    // the music as a whole falls silent where the note ends (within 150 ms)
    double levelDb = 0;    // the mix's loudness over the 30 ms from the onset, dB of full scale
};

// One onset of the whole mix (a drum hit, a chord, a note of any voice).
struct Accent {
    double timeMs = 0;
    double strength = 0;   // how much louder the music gets there, relative to the accents around it (median 1)
    double lengthMs = 0;   // until the sound falls 10 dB below its attack (at most 4 s); 0 when it does not end clearly
    double salience = 0;   // how far the new sound entering there stands out from the 2 s around it
    double levelDb = 0;    // the mix's loudness over the 30 ms from the onset, dB of full scale
};

// The longest a note is heard to sound; a held tile lasts no longer.
inline constexpr double MAX_SOUND_MS = 4000.0;

// What the importer learns from a song's samples.
struct AudioAnalysis {
    double durationMs = 0;
    double bpm = 0;                       // 0 when no steady beat was found
    double beatPhaseMs = 0;               // the first beat of the grid
    double beatConfidence = 0;            // share of the tracked beats that lie on that grid (beat or off-beat)
    std::vector<double> beats;            // the grid's beats, ms, over the whole song (gentle drift followed)
    std::vector<VoiceOnset> onsets;       // in time order
    std::vector<Accent> accents;          // in time order
    int rawOnsets = 0;                    // onsets the onset detector found before the voice check
    std::vector<VoiceOnset> candidates;   // each of those with its measures (pitch 0: no steady pitch)
    // The music's loudness, dB of full scale, for each LEVEL_BLOCK_MS from the start.
    std::vector<float> levelDb;
    static constexpr double LEVEL_BLOCK_MS = 250.0;
    // Below this loudness the music is quiet (a fade, a pause): no notes are owed there.
    double quietDb = -60;
    bool Loud(double fromMs, double toMs) const;   // above the quiet level somewhere in between
};

// How the onset detector listens: aubio's peak picker threshold on the energy onset function, the
// shortest time between two onsets and the loudness below which a hop is silence.
struct OnsetSettings {
    float threshold = 0.05f;
    float minInterOnsetMs = 45.0f;
    float silenceDb = -60.0f;
};

// aubio's energy onset detector and its beat tracker (the spectral flux, aubio's default for
// tempo), both fed from one magnitude spectrum a hop: aubio's own onset and tempo objects each run a
// phase vocoder of their own over the same window, phases included, which neither reads. Finds the
// onsets and beats those objects find, at the same sample positions.
class OnsetBeatTracker {
public:
    OnsetBeatTracker(int rate, unsigned window, unsigned hop, OnsetSettings settings = {});
    ~OnsetBeatTracker();
    bool ok() const;
    // One hop of samples (`hop` of them): appends the onset or beat it completes, as sample positions,
    // and returns how much new sound enters in it (the rise of its log magnitudes over the last hop's).
    float Hop(const float* samples, std::vector<double>& onsets, std::vector<double>& beats);

private:
    struct State;
    std::unique_ptr<State> _s;
};

// Analyses mono samples with aubio as they arrive, a block at a time: onsets (aubio's energy onset
// function with its adaptive threshold), the tempo (aubio's beat tracker, refined into a grid), the
// pitch contour of the voice above the bass (yinfft) and the loudness. The samples are kept as
// 16-bit values for the measures that look back at them, so a long song costs two bytes a sample.
class SongAnalyser {
public:
    // `expectedFrames`, when known, sizes the kept samples once.
    explicit SongAnalyser(int rate, std::int64_t expectedFrames = 0);
    ~SongAnalyser();
    void Feed(const float* mono, std::size_t count);
    AudioAnalysis Finish();

private:
    struct State;
    std::unique_ptr<State> _s;
};

// SongAnalyser over samples already in memory.
AudioAnalysis Analyse(const std::vector<float>& mono, int rate);

// Sets `bpm`, `beats`, `beatPhaseMs` and `beatConfidence` of `out` from the beat tracker's beats
// (ms, in time order), up to `durationMs`: the tracker may follow the off-beat for a passage and
// counts in whole hops, so the beats are placed on a half-beat grid, counted from one to the next,
// and the grid is a line through them fitted over the beats around each beat (about sixteen beats),
// so a song that drifts gently is followed. Leaves them at 0 for fewer than 8 beats.
void FitBeatGrid(const std::vector<double>& beatsMs, AudioAnalysis& out, double durationMs = 0);

// The beat tracker can wander on a song played by hand, so its sections read a tempo a little off
// while the accents of the whole song still recur on the true one: sets `bpm` to the tempo within
// 3 % of it on which the accents recur clearly more (beyond 0.3 % off), and leaves it otherwise.
void RefineTempo(AudioAnalysis& out);

} // namespace tessaly::songs
