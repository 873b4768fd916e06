#include <gtest/gtest.h>

#include "engine/platform/Prefs.h"
#include "game/state/AccountManager.h"
#include "game/progression/Level.h"
#include "game/state/SharedData.h"
#include "game/state/SharedState.h"
#include "game/state/TempProfile.h"

using namespace tessaly;

TEST(Level, TheTableHoldsThirtyFourThresholds) {
    Level level;
    ASSERT_EQ(Level::Xp.size(), 34u);
    EXPECT_EQ(Level::Xp.front(), 0);
    EXPECT_EQ(Level::Xp[12], 1050);
    EXPECT_EQ(Level::Xp[25], 16200);
    EXPECT_EQ(Level::Xp[32], 38950);
    EXPECT_EQ(Level::Xp.back(), 100000);
    for (size_t i = 1; i < Level::Xp.size(); ++i) EXPECT_LT(Level::Xp[i - 1], Level::Xp[i]) << i;
}

TEST(Level, ExperienceGivesTheLevelItLiesIn) {
    Level level;
    struct Case {
        long long xp;
        int level;
    } cases[] = {
        {0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {65, 3}, {38949, 31}, {38950, 32}, {99999, 32},
        // Beyond the last threshold the player stays at the top level.
        {100000, 32}, {2000000, 32},
        // Below the table.
        {-5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Level::LevelOf(c.xp), c.level) << "xp " << c.xp;
}

TEST(Level, TheRuleWorksBeforeAnyoneBuiltTheTable) {
    Level::Xp.clear();
    EXPECT_EQ(Level::LevelOf(450), 9);
}

class LevelUp : public ::testing::Test {
protected:
    TempProfile profile;
    void SetUp() override {
        Level level;
        test::SetProfile({.prizeCoefficient = 1, .levelUpDialog = false});
    }
};

TEST_F(LevelUp, ARunFrom25To65XpPaysTwoLevels) {
    test::SetProfile({.xp = 25});
    Level::ApplyAtStart();
    EXPECT_EQ(SharedData::Level, 1);
    EXPECT_EQ(SharedData::ThisLevel, 1);

    test::SetProfile({.xp = 65});
    EXPECT_TRUE(Level::CheckLevelUp());
    EXPECT_EQ(SharedData::Level, 3);
    EXPECT_EQ(SharedData::ThisLevel, 3);
    EXPECT_EQ(SharedData::PrizeCoefficient, 2);   // 200 coins and 10 gems at the next main menu
    EXPECT_TRUE(SharedData::OpenDialogLevelUp);
    EXPECT_EQ(AccountManager::GetPrizeCoefficientLevel(), 2);
    EXPECT_EQ(AccountManager::CheckOpenDialogLevelUp(), 1);
}

TEST_F(LevelUp, NoChangeLeavesNothingPendingAndANewGainReplacesTheOld) {
    test::SetProfile({.xp = 12});
    Level::ApplyAtStart();
    test::SetProfile({.xp = 20});
    EXPECT_FALSE(Level::CheckLevelUp());
    EXPECT_EQ(SharedData::PrizeCoefficient, 1);
    EXPECT_FALSE(SharedData::OpenDialogLevelUp);

    test::SetProfile({.xp = 100});   // 1 -> 4
    EXPECT_TRUE(Level::CheckLevelUp());
    EXPECT_EQ(SharedData::PrizeCoefficient, 3);
    test::SetProfile({.xp = 150});   // 4 -> 5, before the reward was collected
    EXPECT_TRUE(Level::CheckLevelUp());
    EXPECT_EQ(SharedData::PrizeCoefficient, 1);
    EXPECT_EQ(AccountManager::GetPrizeCoefficientLevel(), 1);
}

TEST_F(LevelUp, StartOfTheAppDoesNotRewardEarlierLevels) {
    test::SetProfile({.xp = 5000, .thisLevel = 0});
    Level::ApplyAtStart();
    EXPECT_EQ(SharedData::Level, 18);
    EXPECT_EQ(SharedData::ThisLevel, 18);
    EXPECT_FALSE(Level::CheckLevelUp());
    EXPECT_FALSE(SharedData::OpenDialogLevelUp);
}
