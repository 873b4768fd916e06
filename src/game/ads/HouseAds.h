#pragma once
#include <memory>

#include "game/ads/AdsSdk.h"
#include "game/ads/HouseAdSettings.h"
#include "game/ads/HouseVideo.h"

namespace tessaly {

// The house provider: on desktop there is no advertising SDK, so both SDK interfaces are served by
// stand-ins (HouseTapsell, HouseAdMob) that answer each request after a short load with what the
// run asked for (HouseAdSettings) and play the house video (HouseVideo). Notifications come on the
// main thread; the driver treats them like any SDK's.
class HouseAds : public HouseAdSettings, public HouseVideo {
public:
    static std::shared_ptr<TapsellSdk> Tapsell();
    static std::shared_ptr<AdMobSdk> AdMob();
    // Both providers back to "play", and no video on screen.
    static void Reset();
};

} // namespace tessaly
