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

// Easy notes per second at most, over any 8 s: EASY_MAX_PER_SECOND for a calm song, up to
// EASY_BUSY_PER_SECOND for a song whose strong notes are that dense throughout.
inline constexpr double EASY_MAX_PER_SECOND = 3.0;
inline constexpr double EASY_BUSY_PER_SECOND = 4.0;

// The easy chart's cap of a song: its strong onsets' typical density (the median over 8 s windows)
// with a little room for its busier bars, within EASY_MAX_PER_SECOND and EASY_BUSY_PER_SECOND.
double EasyCap(const AudioAnalysis& analysis);

// The notes of the easy chart: the strongest onsets on the beat grid, thinned to the song's
// EasyCap where the music is busier; and of the hard chart: every onset of the voice, off-beat
// ones included, at most twice the easy chart's cap.
std::vector<Note> EasyNotes(const AudioAnalysis& analysis);
std::vector<Note> HardNotes(const AudioAnalysis& analysis);

// Both charts with their lanes (the pitch contour, as the demo charts) and held notes.
ImportedCharts MakeImportedCharts(const AudioAnalysis& analysis);

} // namespace tessaly::songs
