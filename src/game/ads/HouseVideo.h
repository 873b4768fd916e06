#pragma once
#include <functional>

namespace engine {
class Node;
}

namespace tessaly {

// The house "video": a full-screen animated card for one of our demo songs (the built-in
// catalog, in turn), a countdown, a progress bar and a close button, over everything else.
// Closing it before the countdown ends is an incomplete video.
class HouseVideo {
public:
    // How long the video runs.
    static constexpr int VIDEO_SECONDS = 5;

    // The video on screen now, null when none is playing.
    static engine::Node* VideoShowing();
    // Its close button (null when none is playing).
    static engine::Node* CloseButton();
    // Plays the house video; `onComplete` runs when the countdown ends, `onClosed(completed)` when
    // the player closes it.
    static void PlayVideo(std::function<void()> onComplete, std::function<void(bool completed)> onClosed);
    // Forgets the video on screen without touching its nodes (the engine may have dropped them).
    static void Forget();

    // "preview:HouseVideo": the shell and the house video playing, for looking at it
    // (tessaly --scene preview:HouseVideo).
    static void RegisterPreview();
};

} // namespace tessaly
