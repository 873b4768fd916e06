#pragma once
#include <vector>

// An analysis of our own, independent of the importer's (no aubio), that the import benchmarks
// measure the importer against: a spectral-flux onset detector with an adaptive threshold, a tempo
// estimate from the flux's periodicity, and the music's loudness.
namespace tessaly::bench {

struct Reference {
    std::vector<double> onsetsMs;       // strong onsets: flux peaks well above their surroundings
    double bpm = 0;                     // over the whole song, within 75-150 bpm; 0 when not steady
    double steadyShare = 0;             // share of 20 s windows with a clear beat at the song's tempo
    bool steady() const { return bpm > 0 && steadyShare >= 0.5; }
    std::vector<float> levelDb;         // loudness of each 10 ms frame
    double quietDb = -60;               // the quiet level: 20 dB below the median loudness
    double frameMs = 10;
    double durationMs = 0;
    // Whether the music is above its quiet level at `ms` (over the 250 ms from there).
    bool Loud(double ms) const;
    // How long the sound that starts at `ms` lasts: until the loudness falls 10 dB below its start
    // (the loudest 10 ms of its first 30 ms), and its mean over the 30 ms from there lies below too.
    double DecayMs(double ms) const;
};

Reference Analyse(const std::vector<float>& mono, int rate);

// The tempo folded into 75-150 bpm, as a player taps along.
double TapTempo(double bpm);

} // namespace tessaly::bench
