#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

// The video gate: asks the game server whether a rewarded video may be shown, orders the two
// providers by the player's country and hands the request to the provider driver. Main thread.
//
// Callbacks: `rewardAction` runs at most once, after a video watched to the end; `cancelAction`
// only after an incomplete "Tapsell" video once the player has acknowledged the message; `error`
// travels with the request and is never called. In every other case (no reply, a refusal, no
// provider with a video, an "AdMob" video closed early) none runs and the gate or the driver tells
// the player why. Nothing keeps the callbacks once the request has ended.
class ADs {
public:
    using Action = std::function<void()>;

    static inline const std::string TAPSELL = "Tapsell";
    static inline const std::string ADMOB = "AdMob";

    // Shows the busy dialog and asks the server (request 1009 / 1056); returns at once.
    static void PrepareVideoAd(Action rewardAction, Action cancelAction, Action error);
    // Tries the first of `providers` and leaves the rest for the hand-back; with none left, says
    // "NoVideoAdsAvailable".
    static void ShowVideoAd(std::vector<std::string> providers, Action rewardAction, Action cancelAction,
                            Action error);

    // "Tapsell" first for "IR" exactly, "AdMob" first for every other code.
    static std::vector<std::string> ProviderOrder(const std::string& countryCode);
};

} // namespace tessaly
