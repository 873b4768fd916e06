#pragma once
#include <memory>
#include <optional>
#include <string>

#include "game/ads/AdsSdk.h"

namespace engine {
class Node;
}

namespace tessaly {

// The house provider: on desktop there is no advertising SDK, so both SDK interfaces are served by
// this stand-in. It answers each request after a short load with what the run asked for, and
// plays a full-screen house "video" (an animated card for one of our demo songs, a countdown and a
// close button). Closing before the countdown ends is an incomplete video. Notifications come on
// the main thread; the driver treats them like any SDK's.
class HouseAds {
public:
    enum class Mode { NoAd, FailToLoad, NoNetwork, Expire, Play };

    // "none", "fail", "network", "expire", "play"; null for anything else.
    static std::optional<Mode> ModeNamed(const std::string& name);
    static const char* NameOf(Mode mode);
    // A setting for both providers ("play") or for each ("tapsell=none,admob=play"; a provider not
    // named keeps its mode). False, changing nothing, for a setting that cannot be read.
    static bool Configure(const std::string& setting);
    // Reads TESSALY_ADS when it is set; false when it is set but cannot be read.
    static bool ConfigureFromEnvironment();
    static Mode TapsellMode();
    static Mode AdMobMode();
    // Both back to "play".
    static void Reset();

    static std::shared_ptr<TapsellSdk> Tapsell();
    static std::shared_ptr<AdMobSdk> AdMob();

    // How long a request takes to answer, and how long the video runs.
    static constexpr long long LOAD_MS = 500;
    static constexpr int VIDEO_SECONDS = 5;

    // The video on screen now, null when none is playing.
    static engine::Node* VideoShowing();
    // Its close button (null when none is playing).
    static engine::Node* CloseButton();
    // Plays the house video; `onComplete` runs when the countdown ends, `onClosed(completed)` when
    // the player closes it.
    static void PlayVideo(std::function<void()> onComplete, std::function<void(bool completed)> onClosed);

    // "preview:HouseVideo": the shell and the house video playing, for looking at it
    // (tessaly --scene preview:HouseVideo).
    static void RegisterPreview();
};

} // namespace tessaly
