#pragma once
#include <string>

#include "engine/routine/Routine.h"

namespace tessaly {

// Loads a page's scene in the background behind the shell's full-screen fader: fades the fader
// in over 0.2 s, lets the scene activate once it is ready, then fades out over 0.1 s. Every page
// change gets its own routine; two of them may run on the same fader at once.
class SceneLoader {
public:
    // Run by the shell (owned by its node) one step per frame.
    static engine::Routine AsynchronousLoad(std::string sceneName);
    // The scene name of a page: every "playground_" removed.
    static std::string SceneNameOf(std::string sceneName);
    // t clamped to [0, 1], u = 3t^2 - 2t^3, from + (to - from) * u.
    static float SmoothStep(float from, float to, float t);

    static constexpr double FADE_IN_SECONDS = 0.2;
    static constexpr double FADE_OUT_SECONDS = 0.1;
};

} // namespace tessaly
