#include "game/ads/ADs.h"

#include <optional>

#include "engine/platform/Log.h"
#include "game/ads/AdsNotices.h"
#include "game/ads/AdsProviders.h"
#include "game/net/APIs.h"
#include "protocol/Codes.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

namespace {
using Keys = LocalizationManager::Keys;

std::string Text(const std::string& key) { return LocalizationManager::GetLocalizedValue(key); }
} // namespace

std::vector<std::string> ADs::ProviderOrder(const std::string& countryCode) {
    if (countryCode == "IR") return {TAPSELL, ADMOB};
    return {ADMOB, TAPSELL};
}

void ADs::PrepareVideoAd(Action rewardAction, Action cancelAction, Action error) {
    AdsNotices::ShowBusy();
    APIs::GetVideoAdAvailability([rewardAction = std::move(rewardAction), cancelAction = std::move(cancelAction),
                                  error = std::move(error)](std::optional<DataClass> reply) mutable {
        if (!reply) {
            engine::Log::Warning("Video: the server did not answer the availability request");
            AdsNotices::DismissBusyIfShowing();
            AdsNotices::ShowMessage(Text(Keys::MakeSureConnection));
            return;
        }
        engine::Log::Info("Video: the server answered " + std::to_string(reply->response));
        if (reply->response == Codes::RESPONSE_OK)
            ShowVideoAd(ProviderOrder(SharedData::COUNTRYCODE), std::move(rewardAction), std::move(cancelAction),
                        std::move(error));
        if (reply->message) {
            AdsNotices::DismissBusyIfShowing();
            AdsNotices::ShowMessage(*reply->message);
        }
        if (reply->response == Codes::RESPONSE_NOK) {
            AdsNotices::DismissBusyIfShowing();
            AdsNotices::ShowToast(Text(Keys::SomethingWrongHappened), 3);
        }
        // Any other answer without a message leaves the busy dialog to the back key.
    });
}

void ADs::ShowVideoAd(std::vector<std::string> providers, Action rewardAction, Action cancelAction,
                      Action error) {
    if (providers.empty()) {
        AdsNotices::DismissBusyIfShowing();
        AdsNotices::ShowMessage(Text(Keys::NoVideoAdsAvailable));
        return;
    }
    if (!AdsNotices::BusyShowing()) AdsNotices::ShowBusy();
    const std::string identifier = providers.front();
    providers.erase(providers.begin());
    AdsProviders::Driver()->LoadVideoAd(std::move(providers), std::move(rewardAction), std::move(cancelAction),
                                        std::move(error), identifier);
}

} // namespace tessaly
