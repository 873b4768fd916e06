#pragma once

namespace engine {

// The frame clocks, advanced once per frame by the frame loop.
struct Time {
    static inline float deltaTime = 0;            // scaled frame time, capped at maximumDeltaTime
    static inline float unscaledDeltaTime = 0;
    static inline double time = 0;                // scaled game time since start, seconds
    static inline double realtimeSinceStartup = 0;   // real (or virtual) seconds since start
    static inline float timeScale = 1;
    static inline long long frameCount = 0;
    static inline int targetFrameRate = 60;
    static constexpr float maximumDeltaTime = 0.333f;

    // Called by the frame loop with the real seconds since the previous frame.
    static void Advance(double realDelta);
    static void Reset();
};

} // namespace engine
