#include "game/ads/HouseAds.h"

#include "game/ads/HouseAdMob.h"
#include "game/ads/HouseTapsell.h"

namespace tessaly {

// Each call makes a new object, but all of them share the modes and the single video slot.
std::shared_ptr<TapsellSdk> HouseAds::Tapsell() { return std::make_shared<HouseTapsell>(); }
std::shared_ptr<AdMobSdk> HouseAds::AdMob() { return std::make_shared<HouseAdMob>(); }

void HouseAds::Reset() {
    HouseAdSettings::Reset();
    HouseVideo::Forget();
}

} // namespace tessaly
