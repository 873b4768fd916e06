#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// The arithmetic of the two tap tests. Each test plays BEATS beats at 120 bpm after a lead-in;
// every tap is measured against its nearest beat on the test's own clock. The listening test
// (clicks, a still screen) measures the sound's delay plus the input's, the watching test (a
// silent flash) the picture's delay plus the input's; the difference of their medians cancels the
// input and is the offset to propose.
namespace Calibration {

constexpr int BEATS = 16;
constexpr double BEAT_MS = 500;     // 120 bpm
constexpr double LEAD_MS = 1000;    // silence before the first beat
constexpr double TAIL_MS = 500;     // after the last beat, for a late last tap
// A tap further than this from every beat is not counted.
constexpr double MAX_DEVIATION_MS = 150;
// Fewer counted taps than this and the test says nothing.
constexpr int MIN_COUNTED = BEATS / 2;

// When beat `index` sounds or flashes, in ms of the test's clock.
inline double BeatMs(int index) { return LEAD_MS + BEAT_MS * index; }
// How long one test runs.
inline double LengthMs() { return BeatMs(BEATS - 1) + TAIL_MS; }

enum class Problem { None, NoTaps, OffBeat };

struct TestResult {
    Problem problem = Problem::NoTaps;
    double medianMs = 0;    // of the counted taps' distances from their beats (late is positive)
    double spreadMs = 0;    // their standard deviation
    int counted = 0;
    int taps = 0;
    bool ok() const { return problem == Problem::None; }
};

// Measures taps given in ms of the test's clock.
TestResult Measure(const std::vector<double>& tapMs);

// The listening median minus the watching median, rounded to whole ms; nothing when either test
// failed. The result may lie outside the offsets a player can store: the caller says so.
std::optional<int> Propose(const TestResult& listening, const TestResult& watching);

} // namespace Calibration
} // namespace tessaly
