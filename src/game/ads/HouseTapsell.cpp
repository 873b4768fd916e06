#include "game/ads/HouseTapsell.h"

#include "engine/platform/Log.h"
#include "engine/routine/Routine.h"
#include "game/ads/HouseAdSettings.h"
#include "game/ads/HouseVideo.h"

namespace tessaly {

using Mode = HouseAdSettings::Mode;

namespace {
engine::Routine AnswerTapsell(TapsellRequestListener listener, Mode mode) {
    co_await engine::RealMs{HouseAdSettings::LOAD_MS};
    static int ads = 0;
    switch (mode) {
        case Mode::Play: if (listener.onAdAvailable) listener.onAdAvailable("house-" + std::to_string(++ads)); break;
        case Mode::NoAd: if (listener.onNoAdAvailable) listener.onNoAdAvailable(); break;
        case Mode::FailToLoad: if (listener.onError) listener.onError("house provider asked to fail"); break;
        case Mode::NoNetwork: if (listener.onNoNetwork) listener.onNoNetwork(); break;
        case Mode::Expire: if (listener.onExpiring) listener.onExpiring("house-expired"); break;
    }
}
} // namespace

void HouseTapsell::Initialize(const std::string& appKey) {
    engine::Log::Info("House ads: Tapsell initialized with a key of " + std::to_string(appKey.size()) + " letters");
}

void HouseTapsell::RequestAd(const std::string&, bool, TapsellRequestListener listener) {
    engine::StartRoutine(AnswerTapsell(std::move(listener), HouseAdSettings::TapsellMode()));
}

void HouseTapsell::ShowAd(const std::string&, const std::string& adId, const TapsellShowOptions&) {
    HouseVideo::PlayVideo({}, [this, adId](bool completed) { RaiseAdFinished(adId, completed); });
}

} // namespace tessaly
