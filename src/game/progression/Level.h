#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tessaly {

// The level table: level n spans the experience from Xp[n] up to, not including, Xp[n + 1].
class Level {
public:
    static constexpr int THRESHOLDS = 34;
    static constexpr int MAX_LEVEL = THRESHOLDS - 2;   // 32: the last threshold only closes it
    static constexpr std::array<int32_t, THRESHOLDS> TABLE{
        0,    10,   30,   60,    100,   150,   210,   280,   360,   450,   550,   750,
        1050, 1450, 1950, 2550,  3250,  4050,  4950,  5950,  7150,  8550,  10150, 11950,
        13950, 16200, 18700, 21450, 24450, 27700, 31200, 34950, 38950, 100000};

    // Replaces Xp with a fresh copy of the table.
    Level();

    static inline std::vector<int32_t> Xp;

    // The walk of the table: the index of the first threshold greater than xp, or THRESHOLDS when
    // none is (100000 or more).
    static int FirstAbove(int64_t xp);
    // The level of `xp`: 0 below the first threshold, MAX_LEVEL from 100000 on.
    static int LevelOf(int64_t xp);

    // Top bar start: Level from Xp and, unless Xp lies below the table, ThisLevel too, so levels
    // gained in earlier runs of the app are not rewarded again.
    static void ApplyAtStart();
    // Result screen, after the run's experience is added: sets Level, and on a change marks the
    // reward for the levels gained (PrizeCoefficient, OpenDialogLevelUp) and stores both.
    // Returns true when a level-up reward is now pending.
    static bool CheckLevelUp();

private:
    static const std::vector<int32_t>& Table();
};

} // namespace tessaly
