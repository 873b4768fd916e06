#pragma once
#include <vector>

#include "tools/Composer.h"

namespace tessaly::songs {

// Renders a score to mono PCM (floats, about -1..1). Every melody note starts exactly at the
// sample of its `time` and falls silent a few ms before its end, so each onset is clean.
class Synth {
public:
    static constexpr int SAMPLE_RATE = 44100;
    enum Part : unsigned { MELODY = 1, BASS = 2, PADS = 4, DRUMS = 8, ALL = 15 };
    // Melody notes stop sounding this long before their end (the gap before the next onset
    // includes the release).
    static constexpr double MELODY_GAP_MS = 30.0;
    static constexpr double MELODY_RELEASE_MS = 24.0;

    // The mix of the chosen parts, peak-normalized when `normalize` is set.
    static std::vector<float> Render(const Score& score, unsigned parts = ALL, bool normalize = true);
    static long long SampleAt(long long timeMs) { return (timeMs * SAMPLE_RATE + 500) / 1000; }
};

} // namespace tessaly::songs
