/*
 * Turns chart times, audio time and hit counts into spawns, tile heights and bar values. The only
 * state is the caller's SpawnCursor, which StartOf creates and SpawnStep advances. MoveBar yields
 * the kind of value MilestoneReached tests.
 */
#include "game/gameplay/GameRules.h"

#include <algorithm>
#include <cmath>

namespace tessaly::GameRules {

SpawnCursor StartOf(const std::vector<TimeStamp>& chart) {
    SpawnCursor c;
    c.now = chart.empty() ? 0.0f : static_cast<float>(chart[0].time);
    c.lastPointer = 1;
    return c;
}

std::optional<TimeStamp> SpawnStep(const std::vector<TimeStamp>& chart, SpawnCursor& cursor, int timeToArrive,
                                   float audioMs) {
    if (!(cursor.now < static_cast<float>(timeToArrive) + audioMs)) return std::nullopt;
    if (cursor.lastPointer < 1 || cursor.lastPointer >= static_cast<int>(chart.size())) return std::nullopt;
    // Steps to the lookahead before returning the entry behind it: with lastPointer 1, now takes
    // chart[1]'s time and chart[0] comes out.
    cursor.now = static_cast<float>(chart[cursor.lastPointer].time);
    cursor.lastPointer += 1;
    return chart[cursor.lastPointer - 2];
}

float StretchedTravel(float elapsed, int delay) {
    return elapsed > static_cast<float>(delay) ? elapsed : 0.0f;
}

float StretchedHeight(float travel, int delay, float playHeight) {
    const float d = static_cast<float>(delay);
    // Needs a nonzero delay. Travel equal to delay gives 0.25 of playHeight, twice the delay 1.5.
    return (travel * 1.25f * playHeight - playHeight * d) / d;
}

float FillStep(int count) {
    // 2 x count in 64 bits: a catalog may hold any 32-bit count.
    return 1.0f / static_cast<float>(2 * static_cast<long long>(count));
}

BarMove MoveBar(float value, float target, float deltaTime) {
    // Capped at 1 so a frame over 0.2 s cannot overshoot the target.
    float t = std::clamp(deltaTime * 5.0f, 0.0f, 1.0f);
    float next = std::clamp(value + (target - value) * t, 0.0f, 1.0f);   // the slider keeps 0..1
    return {next, std::fabs(next - target) < 0.01f};
}

bool MilestoneReached(int index, float barValue) {
    if (index < 0 || index >= MILESTONES) return false;
    if (index < MILESTONES - 1)
        return std::fabs(static_cast<double>(barValue) - MILESTONE_MARKS[index]) < static_cast<double>(0.01f);
    return std::fabs(barValue - 1.0f) < 0.01f;
}

float HoldProgress(float height, float playHeight, float travelMs, long long heldMs) {
    if (height <= 0 || travelMs <= 0) return 0;
    // Fall speed times held time, over height: 500 high, playHeight 1500, travel 2000 ms, held 250
    // ms gives 0.5.
    float v = (height + playHeight) / travelMs * static_cast<float>(heldMs) / height;
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace GameRules
