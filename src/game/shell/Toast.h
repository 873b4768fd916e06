#pragma once
#include <string>

#include "engine/routine/Routine.h"

namespace engine {
class Node;
class RtlLabel;
}

namespace tessaly {

// A short message strip near the bottom of the screen. It has no queue: a second Show while one
// is up replaces the text, and the first routine's timer still hides the strip when it ends. It
// dims nothing and takes no touches.
class Toast {
public:
    // The toast's root, bound by the shell at start-up (the shell's child 3).
    static inline engine::Node* dialogGo = nullptr;

    // A routine for the caller to start: sets the text, shows the toast, waits `seconds` of game
    // time, hides it.
    static engine::Routine Show(std::string toastMessage, int seconds);
    // The same, waiting real time.
    static engine::Routine Shows(std::string toastMessage, int seconds);

    static bool IsShowing();
    // The text label (child 0 of child 0 of the root, "text"); null when it is missing.
    static engine::RtlLabel* MessageLabel();
    // Forgets the root when it lives under `shell`.
    static void Unbind(const engine::Node* shell);

private:
    static engine::Routine Run(std::string toastMessage, long long ms, bool realTime);
    static inline engine::RtlLabel* _message = nullptr;
};

} // namespace tessaly
