#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "game/ads/AdsSdk.h"

namespace tessaly {

// The driver of the two rewarded-video providers: initializes their SDKs, asks the named one for
// a video, shows it, turns its outcome into the caller's reward or cancel and hands the request
// back to the gate (ADs::ShowVideoAd with the providers still to try) when it has nothing to show.
// One driver lives at a time, kept across scene loads. Every SDK notification is handed to the
// main thread before it is acted on, whatever thread it came from.
class AdsProviders : public engine::Cloneable<AdsProviders, engine::Behaviour> {
public:
    using Action = std::function<void()>;

    static inline AdsProviders* adsProviders = nullptr;
    static inline const std::string NODE_NAME = "AdsProviders";

    // The live driver; makes one (a node of its own) when there is none.
    static AdsProviders* Driver();

    // The SDKs this process talks to. Until set, both are the house provider (HouseAds).
    static void UseSdks(std::shared_ptr<TapsellSdk> tapsell, std::shared_ptr<AdMobSdk> adMob);
    static TapsellSdk& Tapsell();
    static AdMobSdk& AdMob();

    // Creation rule: a second driver destroys itself; the first is kept across scene loads.
    void Awake() override;
    void OnDestroy() override;

    // "AdMob" or "Tapsell": (re)initializes that SDK; any other value does nothing.
    void Init(const std::string& provider);
    // Asks `prov` (compared exactly) for one video; `provider` is what is left to try after it.
    void LoadVideoAd(std::vector<std::string> provider, Action rewardAction, Action cancelAction, Action error,
                     const std::string& prov);
    void CheckAds() {}

    // "AdMob" requests still waiting for a notification (tests and the log).
    int openAdMobRequests() const { return static_cast<int>(_adMob.size()); }

    struct AdMobRequest;

private:
    void LoadTapsell(std::vector<std::string> provider, Action rewardAction, Action cancelAction, Action error);
    void LoadAdMob(std::vector<std::string> provider, Action rewardAction, Action cancelAction, Action error);
    void EndAdMob(const std::shared_ptr<AdMobRequest>& request);

    std::set<std::shared_ptr<AdMobRequest>> _adMob;
    // Which install of the Tapsell finished slot is the current one; 0 when it is clear.
    unsigned _tapsellSlot = 0;
    unsigned _tapsellInstalls = 0;
};

} // namespace tessaly
