/*
 * Turns raw tap times into a median and spread for one test, then two such results into an offset.
 * Measure must have succeeded for both tests before Propose gives a value.
 */
#include "game/settings/Calibration.h"

#include <algorithm>
#include <cmath>

namespace tessaly::Calibration {

TestResult Measure(const std::vector<double>& tapMs) {
    TestResult result;
    result.taps = static_cast<int>(tapMs.size());
    std::vector<double> deviations;
    for (double tap : tapMs) {
        if (!std::isfinite(tap)) continue;
        // The nearest beat: taps before the first or after the last belong to those.
        const double nearest = std::clamp(std::round((tap - LEAD_MS) / BEAT_MS), 0.0, static_cast<double>(BEATS - 1));
        // A tap at 2040 ms gives (2040 - 1000) / 500 = 2.08, so beat 2 at 2000 ms and a deviation
        // of 40.
        const double deviation = tap - BeatMs(static_cast<int>(nearest));
        if (std::fabs(deviation) <= MAX_DEVIATION_MS) deviations.push_back(deviation);
    }
    result.counted = static_cast<int>(deviations.size());
    if (result.taps == 0) {
        result.problem = Problem::NoTaps;
        return result;
    }
    if (result.counted < MIN_COUNTED) {
        result.problem = Problem::OffBeat;
        return result;
    }
    // The median needs sorted values; unlike a mean, it is hardly moved by a few stray taps.
    std::sort(deviations.begin(), deviations.end());
    const size_t n = deviations.size();
    result.medianMs = n % 2 ? deviations[n / 2] : (deviations[n / 2 - 1] + deviations[n / 2]) / 2;
    double mean = 0;
    for (double d : deviations) mean += d;
    mean /= static_cast<double>(n);
    double squares = 0;
    for (double d : deviations) squares += (d - mean) * (d - mean);
    result.spreadMs = std::sqrt(squares / static_cast<double>(n));
    result.problem = Problem::None;
    return result;
}

std::optional<int> Propose(const TestResult& listening, const TestResult& watching) {
    if (!listening.ok() || !watching.ok()) return std::nullopt;
    // Medians of 60 and 25 propose 35.
    return static_cast<int>(std::lround(listening.medianMs - watching.medianMs));
}

} // namespace tessaly::Calibration
