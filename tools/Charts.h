#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/Composer.h"

namespace tessaly::songs {

// One chart entry, as the game reads it from a chart file.
struct ChartEntry {
    std::int64_t time = 0;      // when the note sounds, ms from the start of the audio
    std::int64_t elapsed = 0;   // a held note's travel time; 0 for an ordinary note
    int column = 0;             // lane 0-3
};

// The chart of `notes` (taken in order): one entry per note at its onset; the lane follows the
// melody's contour (up a lane when the pitch rises, down when it falls, two lanes for a leap),
// moving to the nearest free lane where the contour's lane still holds a tile; a note that sounds
// longer than `travelMs` becomes a held note whose `elapsed` is its length.
std::vector<ChartEntry> MakeChart(const std::vector<Note>& notes, int travelMs);

// How long, in ms of the song, a tile of travel time `elapsed` (0: a standard tile) keeps its lane
// taken on a board whose standard tiles travel `travelMs`, with a small gap after it.
std::int64_t LaneHold(std::int64_t elapsed, int travelMs);

// The easy chart plays the melody's main notes; the hard chart every melody note.
std::vector<ChartEntry> EasyChart(const Score& score, int travelMs);
std::vector<ChartEntry> HardChart(const Score& score, int travelMs);

// Chart file text: a compact JSON array of {"time":…,"elapsed":…,"column":…} objects.
std::string ChartText(const std::vector<ChartEntry>& chart);

} // namespace tessaly::songs
