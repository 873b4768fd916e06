#pragma once
#include <array>
#include <optional>
#include <vector>

#include "game/net/TimeStamp.h"

namespace tessaly {

// The game's timing and scoring rules as plain functions, so the screen and the tests share them.
namespace GameRules {

// The held tile's glow child, shown while a finger holds it.
inline constexpr const char* TILE_GLOW = "Glow";

// The board: four lanes, numbered 0 to 3 from the left.
constexpr int LANES = 4;
inline bool IsLane(int column) { return column >= 0 && column < LANES; }

// The two kinds of tile, and the scene tags that tell them apart under a finger.
enum class TileKind { Standard, Stretched };
constexpr const char* TAG_STANDARD = "clickableButton";
constexpr const char* TAG_STRETCHED = "strechedTile";
inline const char* TagOf(TileKind kind) { return kind == TileKind::Standard ? TAG_STANDARD : TAG_STRETCHED; }
// The child of a standard tile that flashes when the tile is hit.
constexpr const char* TILE_FLASH = "Flash";
inline const char* NameOf(TileKind kind) { return kind == TileKind::Standard ? "standard" : "stretched"; }

// After a loss, the result page comes this long after the loss panel shows (its countdown ring
// runs down over the same time).
constexpr long long RESULT_WAIT_MS = 3500;

// The spawn cursor over a chart: `now` is the time of the next entry to spawn and `lastPointer`
// the index of the lookahead entry.
struct SpawnCursor {
    float now = 0;
    int lastPointer = 1;
};

// A cursor at the start of `chart` (entry 0 spawns first). The chart must not be empty.
SpawnCursor StartOf(const std::vector<TimeStamp>& chart);

// The entry due this frame, if any: an entry of time T is due once T < A + audio ms. At most one
// entry per call; the last entry is only a lookahead and never comes out.
std::optional<TimeStamp> SpawnStep(const std::vector<TimeStamp>& chart, SpawnCursor& cursor, int timeToArrive,
                                   float audioMs);

// Travel time of a held note's stretched tile, or 0 when the entry is a standard tile.
float StretchedTravel(float elapsed, int delay);
inline bool IsStretched(float travel) { return travel > 1.0f || travel < -1.0f; }
// Height of a stretched tile of travel time `travel` on a play area of height H, so that it falls
// at the speed of a standard tile of travel time D: H x (1.25 x travel / D - 1).
float StretchedHeight(float travel, int delay, float playHeight);
// Height of a standard tile: a quarter of the play area.
inline float StandardHeight(float playHeight) { return playHeight * 0.25f; }

// The end of a fall: y = -2 - height, just below the screen.
inline float EndY(float height) { return -2.0f - height; }

// Progress added per hit for a chart of `count` tiles: 1 / (2 x count) in single precision.
float FillStep(int count);

// Bar motion: the next bar value, and whether it has come to rest at the target.
struct BarMove {
    float value;
    bool rest;
};
BarMove MoveBar(float value, float target, float deltaTime);

// Milestones of the progress bar: three stars, then three crowns.
constexpr int MILESTONES = 6;
constexpr std::array<double, MILESTONES> MILESTONE_MARKS{0.1666, 0.3333, 0.5, 0.66666, 0.83333, 1.0};
constexpr std::array<int, MILESTONES> MILESTONE_VALUES{5, 5, 5, 15, 15, 15};
inline bool IsCrown(int index) { return index >= 3; }
bool MilestoneReached(int index, float barValue);

// Hold progress of a stretched tile: the share of its length that has passed since the press.
float HoldProgress(float height, float playHeight, float travelMs, long long heldMs);

// The hit thresholds that raise the switch flag.
// (In 64 bits: the counts come from the catalog and may be any 32-bit value.)
inline bool ReachesSwitch(int count, int easyCount) { return count >= static_cast<long long>(easyCount) - 5; }
inline bool ReachesEnd(int count, int easyCount, int hardCount) {
    return count >= static_cast<long long>(easyCount) + hardCount - 7;
}

} // namespace GameRules
} // namespace tessaly
