#pragma once
#include <memory>
#include <string>

#include "game/ads/AdsSdk.h"

namespace tessaly {

// The house stand-in for the ad-unit-based SDK: each rewarded ad loads after
// HouseAdSettings::LOAD_MS as the AdMob setting asks, and shows the house video.
class HouseAdMob : public AdMobSdk {
public:
    void Initialize(const std::string& appId) override;
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
};

} // namespace tessaly
