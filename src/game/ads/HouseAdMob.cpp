#include "game/ads/HouseAdMob.h"

#include "engine/platform/Log.h"
#include "engine/routine/Routine.h"
#include "game/ads/HouseAdSettings.h"
#include "game/ads/HouseVideo.h"

namespace tessaly {

using Mode = HouseAdSettings::Mode;

namespace {

class HouseRewardedAd : public RewardedAd, public std::enable_shared_from_this<HouseRewardedAd> {
public:
    using RewardedAd::RewardedAd;
    void LoadAd(const AdRequest&) override { engine::StartRoutine(Answer(shared_from_this(), HouseAdSettings::AdMobMode())); }
    bool IsLoaded() const override { return _loaded; }
    void Show() override {
        if (!_loaded) return;
        _loaded = false;
        auto self = shared_from_this();
        HouseVideo::PlayVideo([self] { self->OnUserEarnedReward.Raise(); }, [self](bool) { self->OnAdClosed.Raise(); });
    }

private:
    static engine::Routine Answer(std::shared_ptr<HouseRewardedAd> ad, Mode mode) {
        co_await engine::RealMs{HouseAdSettings::LOAD_MS};
        switch (mode) {
            case Mode::Play: ad->_loaded = true; ad->OnAdLoaded.Raise(); break;
            // Loaded, then gone by the time the game asks.
            case Mode::Expire: ad->_loaded = false; ad->OnAdLoaded.Raise(); break;
            case Mode::NoAd: ad->OnAdFailedToLoad.Raise("No fill."); break;
            case Mode::FailToLoad: ad->OnAdFailedToLoad.Raise("Internal error."); break;
            case Mode::NoNetwork: ad->OnAdFailedToLoad.Raise("Network error."); break;
        }
    }
    bool _loaded = false;
};

} // namespace

void HouseAdMob::Initialize(const std::string& appId) {
    engine::Log::Info("House ads: AdMob initialized for " + appId.substr(0, appId.find('~')));
}

std::shared_ptr<RewardedAd> HouseAdMob::CreateRewardedAd(const std::string& adUnitId) {
    return std::make_shared<HouseRewardedAd>(adUnitId);
}

} // namespace tessaly
