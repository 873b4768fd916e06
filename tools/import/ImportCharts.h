#pragma once
#include <cstdint>
#include <vector>

#include "tools/Charts.h"
#include "tools/import/AudioAnalysis.h"

namespace tessaly::songs {

// The catalog timing values of an imported song, from its tempo: faster songs fall faster.
struct ImportTiming {
    int speed = 1500;        // the easy chart's travel time, ms
    int speedB = 1300;       // the hard chart's
    int timearrive = 800;    // the spawn lead of both charts
};
ImportTiming TimingFor(double bpm);

// The two charts of an analysed song.
struct ImportedCharts {
    std::vector<ChartEntry> easy;
    std::vector<ChartEntry> hard;
    ImportTiming timing;
};

// Easy notes per second at most, over any 8 s.
inline constexpr double EASY_MAX_PER_SECOND = 3.0;

// The notes of the easy chart: the strongest onsets on the beat grid, thinned where the music is
// busier than a new player can follow; and of the hard chart: every onset of the voice, off-beat
// ones included, at most twice the easy chart's density.
std::vector<Note> EasyNotes(const AudioAnalysis& analysis);
std::vector<Note> HardNotes(const AudioAnalysis& analysis);

// Both charts with their lanes (the pitch contour, as the demo charts) and held notes.
ImportedCharts MakeImportedCharts(const AudioAnalysis& analysis);

} // namespace tessaly::songs
