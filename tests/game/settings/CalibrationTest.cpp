/*
 * Checks how tap times become a measured delay and how two delays become a proposed offset, all on
 * plain numbers without a page or a clock. A helper makes taps at a fixed distance from the beats;
 * Measure drops those too far from a beat and gives the median and spread of the rest. Propose
 * subtracts the watching median from the listening one and gives nothing when either test failed.
 */
#include "game/settings/Calibration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaly;
using Calibration::Problem;

namespace {

// One tap on each of the first `beats` beats, `lateMs` after it (plus the jitter pattern).
std::vector<double> Taps(double lateMs, int beats = Calibration::BEATS, std::vector<double> jitter = {0}) {
    std::vector<double> taps;
    // The jitter pattern repeats over the beats; with its default of a single 0 each tap is
    // exactly lateMs off.
    for (int b = 0; b < beats; ++b) taps.push_back(Calibration::BeatMs(b) + lateMs + jitter[b % jitter.size()]);
    return taps;
}

TEST(CalibrationTest, MeasuresTheMedianDistanceFromTheNearestBeat) {
    struct Case {
        std::string name;
        std::vector<double> taps;
        Problem problem;
        double median;
        double spread;
        int counted;
    };
    std::vector<double> withStrays = Taps(30);
    // Beats are 500 ms apart, so 250 is as far from a beat as a tap can be. Of the 18 taps, 16
    // count, and the strays move neither median nor spread.
    withStrays.push_back(Calibration::BeatMs(3) + 250);   // half a beat off: not counted
    withStrays.push_back(Calibration::BeatMs(0) - 400);   // long before the first beat
    std::vector<double> early = Taps(-45, 10);
    const std::vector<Case> cases = {
        {"steady and late", Taps(60), Problem::None, 60, 0, 16},
        {"jittered", Taps(20, 16, {-6, 0, 6}), Problem::None, 20, 4.96, 16},
        {"strays dropped", withStrays, Problem::None, 30, 0, 16},
        {"early taps", early, Problem::None, -45, 0, 10},
        {"at the edge of the window", Taps(150), Problem::None, 150, 0, 16},
        {"past the window", Taps(151), Problem::OffBeat, 0, 0, 0},
        {"all between the beats", Taps(250), Problem::OffBeat, 0, 0, 0},
        {"too few on the beat", Taps(10, Calibration::MIN_COUNTED - 1), Problem::OffBeat, 0, 0, 7},
        {"no taps", {}, Problem::NoTaps, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Calibration::TestResult r = Calibration::Measure(c.taps);
        EXPECT_EQ(r.problem, c.problem) << c.name;
        EXPECT_EQ(r.counted, c.counted) << c.name;
        EXPECT_EQ(r.taps, static_cast<int>(c.taps.size())) << c.name;
        // A failed measurement promises only its problem and its counts.
        if (c.problem != Problem::None) continue;
        EXPECT_NEAR(r.medianMs, c.median, 1e-9) << c.name;
        // The jittered case has six taps at -6, five at 0 and five at +6, a standard deviation of
        // about 4.96 when divided by 16. Dividing by 15 would give 5.12, outside the tolerance.
        EXPECT_NEAR(r.spreadMs, c.spread, 0.05) << c.name;
    }
}

TEST(CalibrationTest, TheProposalIsListeningMinusWatchingAndNeedsBothTests) {
    const auto listening = Calibration::Measure(Taps(60));
    const auto watching = Calibration::Measure(Taps(20));
    EXPECT_EQ(Calibration::Propose(listening, watching), 40);
    EXPECT_EQ(Calibration::Propose(watching, listening), -40);
    EXPECT_EQ(Calibration::Propose(listening, Calibration::Measure({})), std::nullopt);
    EXPECT_EQ(Calibration::Propose(Calibration::Measure(Taps(250)), watching), std::nullopt);
    // An even count of taps: the median lies between the middle two.
    std::vector<double> even = Taps(10, 8);
    for (int b = 8; b < 16; ++b) even.push_back(Calibration::BeatMs(b) + 21);
    // Eight taps at 10 and eight at 21 give a median of 15.5, which the whole-number proposal
    // rounds to 16.
    EXPECT_EQ(Calibration::Propose(Calibration::Measure(even), Calibration::Measure(Taps(0))), 16);
}

} // namespace
