#include "engine/audio/UnderrunDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 256;
constexpr double BLOCK_NS = BLOCK * 1e9 / RATE;   // about 5.33 ms

// When callback `n` starts, in ns since the card opened. The card asks for the next block as it
// starts playing the one before, so a healthy callback n comes at n blocks of play.
using Schedule = std::function<double(int n)>;

int64_t CountFor(const Schedule& at, int callbacks) {
    UnderrunDetector detector(RATE, BLOCK);
    for (int n = 0; n < callbacks; ++n) detector.Feed(static_cast<int64_t>(std::llround(at(n))), BLOCK);
    return detector.count();
}

constexpr int MINUTE = static_cast<int>(60e9 / BLOCK_NS);

TEST(UnderrunDetectorTest, CountsOnlyTheTimesTheCardRanDry) {
    struct Case {
        std::string name;
        Schedule at;
        int64_t underruns;
    };
    const std::vector<Case> cases = {
        {"on time", [](int n) { return n * BLOCK_NS; }, 0},
        // Pulse-like drivers ask for several blocks at once, then wait for them to play.
        {"four blocks at a time", [](int n) { return (n / 4) * 4 * BLOCK_NS; }, 0},
        {"jitter below a block", [](int n) { return n * BLOCK_NS + (n % 3 == 1 ? 0.6 * BLOCK_NS : 0.0); }, 0},
        // The card's clock a little slower or faster than ours: 200 ppm is far worse than any card.
        {"slow card over a minute", [](int n) { return n * BLOCK_NS * (1 + 200e-6); }, 0},
        {"fast card over a minute", [](int n) { return n * BLOCK_NS * (1 - 200e-6); }, 0},
        // Once the warm-up is over, one callback 3 blocks late: the card played silence once,
        // and later callbacks keep the new pace without counting it again.
        {"one late callback", [](int n) { return n * BLOCK_NS + (n >= 2000 ? 3 * BLOCK_NS : 0.0); }, 1},
        {"three stalls",
         [](int n) { return n * BLOCK_NS + (n >= 1000) * 2.5 * BLOCK_NS + (n >= 3000) * 4 * BLOCK_NS + (n >= 5000) * 2 * BLOCK_NS; },
         3},
    };
    for (const Case& c : cases) EXPECT_EQ(CountFor(c.at, MINUTE), c.underruns) << c.name;
}

TEST(UnderrunDetectorTest, AStallDuringTheWarmUpSetsTheLeadInsteadOfCounting) {
    // The first half second is how the driver buffers: a slow start is not a gap in the sound.
    EXPECT_EQ(CountFor([](int n) { return n * BLOCK_NS + (n >= 5 ? 2 * BLOCK_NS : 0.0); }, MINUTE), 0);
}

} // namespace
} // namespace engine
