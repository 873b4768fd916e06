#pragma once
#include <string>

#include "game/ads/AdsSdk.h"

namespace tessaly {

// The house stand-in for the zone-based SDK: each request is answered after
// HouseAdSettings::LOAD_MS with what the Tapsell setting asks for, and an ad shows the house video.
class HouseTapsell : public TapsellSdk {
public:
    void Initialize(const std::string& appKey) override;
    void RequestAd(const std::string& zoneId, bool cached, TapsellRequestListener listener) override;
    void ShowAd(const std::string& zoneId, const std::string& adId, const TapsellShowOptions& options) override;
};

} // namespace tessaly
