#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/gameplay/GameRules.h"

using namespace tessaly;
namespace R = tessaly::GameRules;

namespace {
std::vector<TimeStamp> Chart(std::vector<long long> times) {
    std::vector<TimeStamp> chart;
    for (size_t i = 0; i < times.size(); ++i) chart.push_back({times[i], 0, false, static_cast<int32_t>(i % 4)});
    return chart;
}

// Runs the spawn step frame by frame at 60 fps with the audio clock advancing from 0; returns the
// frame (1-based) on which each entry came out.
std::vector<int> SpawnFrames(const std::vector<TimeStamp>& chart, int timeToArrive, int frames) {
    std::vector<int> out;
    R::SpawnCursor cursor = R::StartOf(chart);
    for (int f = 1; f <= frames; ++f) {
        float audioMs = static_cast<float>((f - 1) * 1000.0 / 60.0);
        if (R::SpawnStep(chart, cursor, timeToArrive, audioMs)) out.push_back(f);
    }
    return out;
}
} // namespace

TEST(GameRules, AnEntryIsDueTimeToArriveBeforeItsTime) {
    // A = 800 and T = 1148: due once the audio has passed 348 ms.
    auto chart = Chart({1148, 5000});
    R::SpawnCursor cursor = R::StartOf(chart);
    EXPECT_FALSE(R::SpawnStep(chart, cursor, 800, 348.0f));
    auto due = R::SpawnStep(chart, cursor, 800, 348.5f);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->time, 1148);
    EXPECT_FLOAT_EQ(cursor.now, 5000);
    EXPECT_EQ(cursor.lastPointer, 2);
    // At 60 fps the audio reads 333.3 ms on frame 21 and 350 ms on frame 22.
    EXPECT_EQ(SpawnFrames(chart, 800, 40), std::vector<int>{22});
}

TEST(GameRules, SpawnsAtMostOneEntryPerFrameAndNeverTheLast) {
    struct Case {
        const char* name;
        std::vector<long long> times;
        int timeToArrive;
        std::vector<int> frames;   // due strictly after A + audio ms passes T: 1000 ms is due at 1000.1
    } cases[] = {
        {"one entry is only a lookahead", {100}, 800, {}},
        {"N entries give N - 1 tiles", {100, 200, 300, 400}, 800, {1, 2, 3}},
        {"entries 5 ms apart come out on consecutive frames", {1000, 1005, 9000}, 0, {62, 63}},
        {"an entry due before the start spawns at once", {500, 9000}, 800, {1}},
        {"out of order entries keep array order", {2000, 100, 9000}, 0, {122, 123}},
    };
    for (const auto& c : cases) EXPECT_EQ(SpawnFrames(Chart(c.times), c.timeToArrive, 200), c.frames) << c.name;
}

TEST(GameRules, StretchedTilesAreTheEntriesThatOutlastTheTravelTime) {
    EXPECT_EQ(R::StretchedTravel(1400, 1400), 0);        // equal: a standard tile
    EXPECT_EQ(R::StretchedTravel(1401, 1400), 1401);     // one more: stretched
    EXPECT_EQ(R::StretchedTravel(0, 1400), 0);
    EXPECT_FALSE(R::IsStretched(0));
    EXPECT_FALSE(R::IsStretched(1));
    EXPECT_TRUE(R::IsStretched(1401));
    // a = 2D: H x (1.25 x 2 - 1) = 1.5 H.
    EXPECT_FLOAT_EQ(R::StretchedHeight(3000, 1500, 1920), 1.5f * 1920);
    // It falls at a standard tile's speed: (H + h) / a == (H + H/4) / D.
    const float H = 1920, D = 1550, a = 6333;
    const float h = R::StretchedHeight(a, static_cast<int>(D), H);
    EXPECT_NEAR((H + h) / a, (H + R::StandardHeight(H)) / D, 1e-4f);
    EXPECT_FLOAT_EQ(R::EndY(480), -482);
}

TEST(GameRules, StarsLightForThirtyEasyTiles) {
    // E = 30: each hit adds 1/60 and the bar comes to rest within 0.01 of its target.
    const float step = R::FillStep(30);
    EXPECT_FLOAT_EQ(step, 1.0f / 60.0f);
    auto litAfter = [&](int hits) {
        float target = 0;
        for (int i = 0; i < hits; ++i) target += step;
        // The bar rests just short of its target, the way the bar motion leaves it.
        float bar = 0;
        for (int f = 0; f < 600; ++f) {
            auto m = R::MoveBar(bar, target, 1.0f / 60.0f);
            bar = m.value;
            if (m.rest) break;
        }
        std::vector<bool> lit;
        for (int i = 0; i < R::MILESTONES; ++i) lit.push_back(R::MilestoneReached(i, bar));
        return lit;
    };
    EXPECT_FALSE(litAfter(9)[0]);
    EXPECT_TRUE(litAfter(10)[0]);
    EXPECT_TRUE(litAfter(20)[1]);
    EXPECT_TRUE(litAfter(30)[2]);
    EXPECT_FALSE(litAfter(30)[3]);
    EXPECT_TRUE(R::MilestoneReached(5, 1.0f));
    EXPECT_TRUE(R::MilestoneReached(5, 0.991f));
    EXPECT_FALSE(R::MilestoneReached(5, 0.98f));
}

TEST(GameRules, BarMotionEasesTowardsItsTargetAndRests) {
    auto m = R::MoveBar(0, 0.5f, 1.0f / 60.0f);   // factor 1/12
    EXPECT_NEAR(m.value, 0.5f / 12, 1e-6f);
    EXPECT_FALSE(m.rest);
    m = R::MoveBar(0.495f, 0.5f, 1.0f / 60.0f);
    EXPECT_TRUE(m.rest);
    m = R::MoveBar(0.9f, 1.5f, 1.0f);   // factor clamped to 1, value kept within 0..1
    EXPECT_FLOAT_EQ(m.value, 1.0f);
    EXPECT_FALSE(m.rest);
}

TEST(GameRules, HoldProgressIsTheShareOfTheTileThatHasPassed) {
    // A tile of a = 2D on H = 1920: h = 2880, speed (h + H) / a per ms.
    const float H = 1920, a = 3000, h = R::StretchedHeight(a, 1500, H);
    const long long passMs = static_cast<long long>(a * h / (h + H));   // the whole tile passes
    EXPECT_NEAR(R::HoldProgress(h, H, a, passMs / 2), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(R::HoldProgress(h, H, a, passMs * 3), 1.0f);
    EXPECT_FLOAT_EQ(R::HoldProgress(h, H, a, 0), 0.0f);
}

TEST(GameRules, SwitchThresholds) {
    EXPECT_FALSE(R::ReachesSwitch(94, 100));
    EXPECT_TRUE(R::ReachesSwitch(95, 100));
    EXPECT_FALSE(R::ReachesEnd(292, 200, 100));
    EXPECT_TRUE(R::ReachesEnd(293, 200, 100));
    EXPECT_TRUE(R::ReachesSwitch(1, 5));   // a count of 5 or less: the first hit
}

// A catalog may hold any 32-bit count (the server accepts 2147483647): the steps and thresholds
// come out as the arithmetic says, never wrapped.
TEST(GameRules, CountsAtTheEdgesOf32BitsDoNotWrap) {
    constexpr int MAX = std::numeric_limits<int>::max(), MIN = std::numeric_limits<int>::min();
    EXPECT_FLOAT_EQ(R::FillStep(MAX), 1.0f / 4294967294.0f);
    EXPECT_GT(R::FillStep(MAX), 0.0f);
    EXPECT_FALSE(R::ReachesSwitch(MAX - 6, MAX));
    EXPECT_TRUE(R::ReachesSwitch(MIN, MIN));
    EXPECT_FALSE(R::ReachesEnd(MAX, MAX, MAX));
    EXPECT_TRUE(R::ReachesEnd(MIN, MIN, MIN));
}
