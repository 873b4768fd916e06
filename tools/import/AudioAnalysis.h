#pragma once
#include <cstdint>
#include <vector>

namespace tessaly::songs {

// One onset of the dominant voice: where a pitched note starts in the music.
struct VoiceOnset {
    double timeMs = 0;     // from the start of the audio
    double lengthMs = 0;   // how long the note sounds: until the next onset or until it fades
    double pitch = 0;      // MIDI note number (fractional) of the voice just after the onset
    double strength = 0;   // the voice's loudness right after the onset, relative to the notes around it (median 1)
    double rise = 0;       // how much louder the voice gets at the onset (after / before)
    double sustain = 0;    // the voice's loudness 40 ms after the onset, relative to right after it
};

// What the importer learns from a song's samples.
struct AudioAnalysis {
    double durationMs = 0;
    double bpm = 0;                       // 0 when no steady beat was found
    double beatPhaseMs = 0;               // a beat of the grid: beats fall at beatPhaseMs + k * 60000 / bpm
    double beatConfidence = 0;            // share of the tracked beats that lie on that grid
    std::vector<VoiceOnset> onsets;       // in time order
    int rawOnsets = 0;                    // onsets the onset detector found before the voice check
    std::vector<VoiceOnset> candidates;   // each of those with its measures (pitch 0: no steady pitch)
};

// Analyses mono samples at `rate` Hz with aubio: onsets (aubio's energy onset function with its
// adaptive threshold), the tempo and its beat grid (aubio's beat tracker, refined over the whole
// song), and the pitch contour of the voice above the bass (yinfft); an onset counts for the
// dominant voice when the harmonics of a steady pitch start or get clearly louder there and still
// sound 40 ms later.
AudioAnalysis Analyse(const std::vector<float>& mono, int rate);

// Sets `bpm`, `beatPhaseMs` and `beatConfidence` of `out` from the beat tracker's beats (ms, in
// time order): the grid most of them keep to over the whole song, even where the tracker drifts a
// little between catch-ups or follows the off-beat for a passage; leaves them at 0 for fewer than 8.
void FitBeatGrid(const std::vector<double>& beatsMs, AudioAnalysis& out);

} // namespace tessaly::songs
