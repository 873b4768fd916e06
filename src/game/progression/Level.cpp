#include "game/progression/Level.h"

#include <cstdlib>

#include "game/state/AccountManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

Level::Level() { Xp.assign(TABLE.begin(), TABLE.end()); }

const std::vector<int32_t>& Level::Table() {
    // The table is read before anything constructed it: build it rather than find no level.
    if (Xp.size() != TABLE.size()) Level();
    return Xp;
}

int Level::FirstAbove(int64_t xp) {
    const auto& table = Table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] > xp) return static_cast<int>(i);
    return THRESHOLDS;
}

int Level::LevelOf(int64_t xp) {
    int i = FirstAbove(xp);
    if (i == 0) return 0;
    // From 100000 on no threshold is greater; such a player stays at the top level.
    if (i >= THRESHOLDS) return MAX_LEVEL;
    return i - 1;
}

void Level::ApplyAtStart() {
    int i = FirstAbove(SharedData::Xp);
    SharedData::Level = LevelOf(SharedData::Xp);
    if (i > 0) SharedData::ThisLevel = SharedData::Level;
}

bool Level::CheckLevelUp() {
    int i = FirstAbove(SharedData::Xp);
    SharedData::Level = LevelOf(SharedData::Xp);
    if (i == 0) return false;
    if (SharedData::Level == SharedData::ThisLevel) return false;
    // A new gain replaces a reward not yet collected; it is not added to it.
    SharedData::PrizeCoefficient = std::abs(SharedData::Level - SharedData::ThisLevel);
    AccountManager::SetPrizeCoefficientLevel(SharedData::PrizeCoefficient);
    SharedData::OpenDialogLevelUp = true;
    AccountManager::SetOpenDialogLevelUp();
    SharedData::ThisLevel = SharedData::Level;
    return true;
}

} // namespace tessaly
