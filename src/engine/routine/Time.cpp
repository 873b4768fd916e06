/*
 * Steps the shared frame clocks: game time moves by the capped, scaled delta, real time by the
 * whole one.
 */
#include "engine/routine/Time.h"

#include <algorithm>

namespace engine {

void Time::Advance(double realDelta) {
    if (realDelta < 0) realDelta = 0;
    unscaledDeltaTime = static_cast<float>(std::min(realDelta, static_cast<double>(maximumDeltaTime)));
    // At timeScale 0.5, a 2 s hitch adds 0.1665 s to time.
    deltaTime = unscaledDeltaTime * timeScale;
    time += deltaTime;
    realtimeSinceStartup += realDelta;
    ++frameCount;
}

void Time::Reset() {
    deltaTime = 0;
    unscaledDeltaTime = 0;
    time = 0;
    realtimeSinceStartup = 0;
    timeScale = 1;
    frameCount = 0;
    targetFrameRate = 60;
}

} // namespace engine
