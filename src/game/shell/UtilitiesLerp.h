#pragma once
#include "engine/routine/Routine.h"
#include "game/shell/Utilities.h"

namespace engine {
class Label;
class Slider;
}

namespace tessaly {

// Count-up animations of currency and score labels. Each returns a frame-stepped routine that the
// caller runs on one of its scene objects (behaviour->StartRoutine(...)), so it ends with that
// object.
struct Utilities::Lerp {
    // Counts `coins` from oldCoins to newCoins over 2 s of game time with a SmoothStep curve,
    // showing localized (signed, when asked) numbers in the number font. Ends in the frame after
    // the one that shows newCoins.
    static engine::Routine LerpTextValue(engine::Label* coins, int oldCoins, int newCoins, bool isSigned);
    // The same count on a slider's value.
    static engine::Routine LerpSliderValue(engine::Slider* slider, int oldCoins, int newCoins);

    static constexpr double RATE_PER_SECOND = 0.5;
};

} // namespace tessaly
