#include <gtest/gtest.h>

#include "game/gameplay/ChartProgress.h"
#include "game/gameplay/RunState.h"

using namespace tessaly;
using S = RunState;

namespace {

struct Flags {
    const char* name;
    S state;
    bool pauseGame;
    bool destroyTile;
    bool goToResultPage;
};

// Every state with the three flags the rules give it.
constexpr Flags FLAGS[] = {
    {"waiting for start: tiles due within the lead already spawn", S::WaitingForStart, true, false, true},
    {"playing", S::Playing, true, false, true},
    {"lost, result page pending", S::Lost, false, true, true},
    {"lost, video asked: no result page", S::VideoAsked, false, true, false},
    {"continue offered: still no result page", S::ContinueOffered, false, false, false},
    {"ended: the frame goes on until the result page", S::Ended, true, false, true},
    {"unplayable: nothing runs", S::Unplayable, false, false, true},
};

} // namespace

TEST(RunState, EachStateGivesTheRulesFlags) {
    for (const Flags& f : FLAGS) {
        EXPECT_EQ(RunFlags::PauseGame(f.state), f.pauseGame) << f.name;
        EXPECT_EQ(RunFlags::DestroyTile(f.state), f.destroyTile) << f.name;
        EXPECT_EQ(RunFlags::GoToResultPage(f.state), f.goToResultPage) << f.name;
    }
}

TEST(RunState, ARunGoesFromStartThroughAContinueToItsEnd) {
    S s = S::WaitingForStart;
    s = RunFlags::AfterStart(s);
    EXPECT_EQ(s, S::Playing);
    s = RunFlags::AfterLoss(s);
    EXPECT_EQ(s, S::Lost);
    s = RunFlags::AfterVideoAsked(s);
    EXPECT_EQ(s, S::VideoAsked);
    s = RunFlags::AfterReward(s);
    EXPECT_EQ(s, S::ContinueOffered);
    // The continue button runs the start handler first: it does not start the run again.
    EXPECT_EQ(RunFlags::AfterStart(s), S::ContinueOffered);
    s = RunFlags::AfterContinue(s);
    EXPECT_EQ(s, S::Playing);
    s = RunFlags::AfterCompleted(s);
    EXPECT_EQ(s, S::Ended);
}

TEST(RunState, LateEventsKeepTheMoveToTheResultPageAsTheyFoundIt) {
    struct Case {
        const char* name;
        S from;
        S (*event)(S);
        S to;
    };
    const Case cases[] = {
        {"a loss while the video is asked for leaves it asked for", S::VideoAsked, RunFlags::AfterLoss, S::VideoAsked},
        {"a second loss of the same run stays lost", S::Lost, RunFlags::AfterLoss, S::Lost},
        {"a wrong tap re-opens the move to the result page", S::VideoAsked, RunFlags::AfterWrongTap, S::Lost},
        {"a wrong tap while playing only starts its blink", S::Playing, RunFlags::AfterWrongTap, S::Playing},
        {"the video button is only for a lost run", S::Playing, RunFlags::AfterVideoAsked, S::Playing},
        {"a reward for a run that is not lost changes nothing", S::Playing, RunFlags::AfterReward, S::Playing},
        {"an unplayable song never starts", S::Unplayable, RunFlags::AfterStart, S::Unplayable},
        {"an unplayable song is never lost", S::Unplayable, RunFlags::AfterLoss, S::Unplayable},
        {"a tile missed after the end still loses", S::Ended, RunFlags::AfterLoss, S::Lost},
    };
    for (const Case& c : cases) EXPECT_EQ(c.event(c.from), c.to) << c.name;
}

TEST(ChartProgress, ThresholdsRaiseTheFlagOnceAndEachSpendMovesOn) {
    // E = 100, Hc = 50: the switch flag rises on hit 95, the end flag on hit 143.
    ChartProgress p;
    for (int count = 1; count < 95; ++count) p.CountHit(count, 100, 50);
    EXPECT_FALSE(p.due());
    EXPECT_TRUE(p.modeHard());
    p.CountHit(95, 100, 50);
    EXPECT_TRUE(p.due());
    EXPECT_FALSE(p.enterAreaA());
    EXPECT_TRUE(p.enterAreaB());
    EXPECT_EQ(p.Spend(), ChartProgress::Due::Switch);
    EXPECT_TRUE(p.hardChartPlaying());
    EXPECT_FALSE(p.due());
    for (int count = 96; count < 143; ++count) p.CountHit(count, 100, 50);
    EXPECT_FALSE(p.due());
    p.CountHit(143, 100, 50);
    EXPECT_TRUE(p.due());
    EXPECT_FALSE(p.enterAreaB());
    EXPECT_EQ(p.Spend(), ChartProgress::Due::End);
    p.CountHit(144, 100, 50);
    EXPECT_FALSE(p.due());
}

TEST(ChartProgress, BothThresholdsBeforeTheSwitchSpendOneFlag) {
    // Hc = 2: both thresholds fire on hit E - 5; the switch spends the flag, the end never comes.
    ChartProgress p;
    p.CountHit(25, 30, 2);
    EXPECT_FALSE(p.enterAreaA());
    EXPECT_FALSE(p.enterAreaB());
    EXPECT_EQ(p.Spend(), ChartProgress::Due::Switch);
    for (int count = 26; count < 60; ++count) p.CountHit(count, 30, 2);
    EXPECT_FALSE(p.due());
}
