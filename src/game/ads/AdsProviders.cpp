#include "game/ads/AdsProviders.h"

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/routine/MainThread.h"
#include "game/ads/ADs.h"
#include "game/ads/AdsNotices.h"
#include "game/ads/AdsSettings.h"
#include "game/ads/HouseAds.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

namespace {
std::shared_ptr<TapsellSdk> gTapsell;
std::shared_ptr<AdMobSdk> gAdMob;

struct Request {
    std::vector<std::string> provider;
    AdsProviders::Action reward, cancel, error;
    void HandBack() const { ADs::ShowVideoAd(provider, reward, cancel, error); }
};

// A "Tapsell" zone request: the first of its five notifications settles it; later ones are late
// or repeated and change nothing.
struct TapsellRequest : Request {
    bool settled = false;
};

// Runs `fn` on the main thread at the next frame, whatever thread the SDK called from; dropped
// when the driver is gone by then (the game is closing).
void OnMain(std::function<void()> fn) {
    engine::MainThread::Post([fn = std::move(fn)] {
        if (!AdsProviders::adsProviders) {
            engine::Log::Warning("Video: a provider notification came after the driver was gone");
            return;
        }
        fn();
    });
}
} // namespace

struct AdsProviders::AdMobRequest : Request {
    std::shared_ptr<RewardedAd> ad;
    int failed = 0, earned = 0, loaded = 0, closed = 0;   // subscriptions; 0 once removed

    void Unsubscribe(int& id, auto& event) {
        if (id) event.Unsubscribe(id);
        id = 0;
    }
    void UnsubscribeAll() {
        Unsubscribe(failed, ad->OnAdFailedToLoad);
        Unsubscribe(earned, ad->OnUserEarnedReward);
        Unsubscribe(loaded, ad->OnAdLoaded);
        Unsubscribe(closed, ad->OnAdClosed);
    }
};

// ---- Which SDKs ------------------------------------------------------------------------------

void AdsProviders::UseSdks(std::shared_ptr<TapsellSdk> tapsell, std::shared_ptr<AdMobSdk> adMob) {
    gTapsell = std::move(tapsell);
    gAdMob = std::move(adMob);
}

TapsellSdk& AdsProviders::Tapsell() {
    if (!gTapsell) gTapsell = HouseAds::Tapsell();
    return *gTapsell;
}

AdMobSdk& AdsProviders::AdMob() {
    if (!gAdMob) gAdMob = HouseAds::AdMob();
    return *gAdMob;
}

// ---- The driver object -----------------------------------------------------------------------

AdsProviders* AdsProviders::Driver() {
    if (adsProviders && !adsProviders->node()->isDestroyed()) return adsProviders;
    engine::Node* node = engine::Node::Create(NODE_NAME);
    node->AddComponent<AdsProviders>();
    engine::World::AwakePending();
    return adsProviders;
}

void AdsProviders::Awake() {
    if (adsProviders && adsProviders != this && !adsProviders->node()->isDestroyed()) {
        engine::Node::Destroy(node());
        return;
    }
    adsProviders = this;
    engine::Node::DontDestroyOnLoad(node());
}

void AdsProviders::OnDestroy() {
    if (adsProviders != this) return;
    adsProviders = nullptr;
    for (const auto& request : _adMob) request->UnsubscribeAll();
    _adMob.clear();
    if (_tapsellSlot) Tapsell().SetAdFinishedListener({});
    _tapsellSlot = 0;
}

void AdsProviders::Init(const std::string& provider) {
    if (provider == ADs::ADMOB) {
        AdMob().Initialize(build::ADMOB_APP_ID);
    } else if (provider == ADs::TAPSELL) {
        Tapsell().Initialize(build::TAPSELL_APP_KEY);
    }
}

void AdsProviders::LoadVideoAd(std::vector<std::string> provider, Action rewardAction, Action cancelAction,
                               Action error, const std::string& prov) {
    engine::Log::Error("Video provider: " + prov);
    if (prov == ADs::ADMOB) {
        LoadAdMob(std::move(provider), std::move(rewardAction), std::move(cancelAction), std::move(error));
    } else if (prov == ADs::TAPSELL) {
        LoadTapsell(std::move(provider), std::move(rewardAction), std::move(cancelAction), std::move(error));
    }
    // Any other name asks nobody.
}

// ---- "Tapsell" -------------------------------------------------------------------------------

void AdsProviders::LoadTapsell(std::vector<std::string> provider, Action rewardAction, Action cancelAction,
                               Action error) {
    auto request = std::make_shared<TapsellRequest>();
    request->provider = std::move(provider);
    request->reward = std::move(rewardAction);
    request->cancel = std::move(cancelAction);
    request->error = std::move(error);

    // Settles the request once; false for a notification that comes after it was settled.
    auto settle = [](const std::shared_ptr<TapsellRequest>& r, const char* what) {
        if (r->settled) {
            engine::Log::Warning(std::string("Video: a late Tapsell notification (") + what + ") is ignored");
            return false;
        }
        r->settled = true;
        return true;
    };
    auto handBack = [request, settle](const char* what) {
        OnMain([request, settle, what] {
            if (!settle(request, what)) return;
            engine::Log::Info(std::string("Video: Tapsell has nothing to show (") + what + ")");
            request->HandBack();
        });
    };

    TapsellRequestListener listener;
    listener.onAdAvailable = [request, settle](const std::string& adId) {
        OnMain([request, settle, adId] {
            if (!settle(request, "ad available")) return;
            AdsNotices::DismissBusyIfShowing();
            TapsellShowOptions options;
            options.backDisabled = false;
            options.immersiveMode = false;
            options.rotationUnlocked = true;
            options.showDialog = true;
            Tapsell().ShowAd(build::TAPSELL_ZONE_ID, adId, options);
        });
    };
    listener.onNoAdAvailable = [handBack] { handBack("no ad available"); };
    listener.onError = [handBack](const std::string& message) {
        engine::Log::Warning("Video: Tapsell error: " + message);
        handBack("error");
    };
    listener.onNoNetwork = [handBack] { handBack("no network"); };
    listener.onExpiring = [handBack](const std::string&) { handBack("ad expiring"); };
    Tapsell().RequestAd(build::TAPSELL_ZONE_ID, false, std::move(listener));

    // The SDK's one finished slot now belongs to this request.
    const unsigned install = ++_tapsellInstalls;
    _tapsellSlot = install;
    Tapsell().SetAdFinishedListener([request, install](const std::string&, bool completed) {
        OnMain([request, install, completed] {
            AdsProviders* driver = adsProviders;
            if (!driver || driver->_tapsellSlot != install) {
                engine::Log::Warning("Video: a Tapsell finished notification for an ended request is ignored");
                return;
            }
            driver->_tapsellSlot = 0;
            Tapsell().SetAdFinishedListener({});
            if (completed) {
                if (request->reward) request->reward();
                return;
            }
            AdsNotices::ShowMessage(
                LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::OperationWasNotSuccesfull), false,
                [request] {
                    if (request->cancel) request->cancel();
                });
        });
    });
}

// ---- "AdMob" ---------------------------------------------------------------------------------

void AdsProviders::EndAdMob(const std::shared_ptr<AdMobRequest>& request) {
    request->UnsubscribeAll();
    _adMob.erase(request);
}

void AdsProviders::LoadAdMob(std::vector<std::string> provider, Action rewardAction, Action cancelAction,
                             Action error) {
    engine::Log::Error("Admob enterrr");
    auto request = std::make_shared<AdMobRequest>();
    request->provider = std::move(provider);
    request->reward = std::move(rewardAction);
    request->cancel = std::move(cancelAction);
    request->error = std::move(error);
    request->ad = AdMob().CreateRewardedAd(SharedData::Debug ? build::ADMOB_TEST_UNIT : build::ADMOB_LIVE_UNIT);
    const AdRequest adRequest = AdRequest::Default();
    _adMob.insert(request);

    std::weak_ptr<AdMobRequest> weak = request;
    // Each handler acts on the main thread and only while its subscription stands.
    auto live = [weak](int AdMobRequest::*id) -> std::shared_ptr<AdMobRequest> {
        auto r = weak.lock();
        if (!r || !(r.get()->*id) || !adsProviders) return nullptr;
        return r;
    };
    request->failed = request->ad->OnAdFailedToLoad.Subscribe([live](const std::string& message) {
        OnMain([live, message] {
            auto r = live(&AdMobRequest::failed);
            if (!r) return;
            engine::Log::Error("admob video failed : " + message);
            AdsNotices::DismissBusyIfShowing();
            adsProviders->EndAdMob(r);
            r->HandBack();
        });
    });
    request->earned = request->ad->OnUserEarnedReward.Subscribe([live] {
        OnMain([live] {
            auto r = live(&AdMobRequest::earned);
            if (!r) return;
            adsProviders->EndAdMob(r);
            if (r->reward) r->reward();
        });
    });
    request->loaded = request->ad->OnAdLoaded.Subscribe([live] {
        OnMain([live] {
            auto r = live(&AdMobRequest::loaded);
            if (!r) return;
            r->Unsubscribe(r->failed, r->ad->OnAdFailedToLoad);
            r->Unsubscribe(r->loaded, r->ad->OnAdLoaded);
            if (r->ad->IsLoaded()) {
                AdsNotices::DismissBusyIfShowing();
                r->ad->Show();
            } else {
                engine::Log::Warning("Video: AdMob said loaded but has no video");
                adsProviders->EndAdMob(r);
                r->HandBack();
            }
        });
    });
    request->closed = request->ad->OnAdClosed.Subscribe([live] {
        OnMain([live] {
            auto r = live(&AdMobRequest::closed);
            if (!r) return;
            engine::Log::Error("OnAdClosed");
            // Closed before its reward: no callback. The request ends here, so nothing keeps the
            // caller's actions.
            adsProviders->EndAdMob(r);
        });
    });
    request->ad->LoadAd(adRequest);
}

} // namespace tessaly
