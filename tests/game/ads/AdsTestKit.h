#pragma once
// SDKs the test drives by hand, and a gate fixture: a frame server on loopback that answers the
// availability request, the headless host, and the notices the gate and the driver showed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Node.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/routine/Workers.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "game/ads/ADs.h"
#include "game/ads/AdsNotices.h"
#include "game/ads/AdsProviders.h"
#include "game/ads/AdsSdk.h"
#include "game/ads/HouseAds.h"
#include "game/net/APIs.h"
#include "game/net/ClientIdentity.h"
#include "game/net/NetTestServers.h"
#include "game/net/TransportDriver.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly::test {

struct ScriptedTapsell : TapsellSdk {
    struct Request {
        std::string zone;
        bool cached = true;
        TapsellRequestListener listener;
    };
    std::vector<std::string> initialized;
    std::vector<Request> requests;
    std::vector<std::string> shown;
    TapsellShowOptions options;

    void Initialize(const std::string& appKey) override { initialized.push_back(appKey); }
    void RequestAd(const std::string& zoneId, bool cached, TapsellRequestListener listener) override {
        requests.push_back({zoneId, cached, std::move(listener)});
    }
    void ShowAd(const std::string&, const std::string& adId, const TapsellShowOptions& o) override {
        shown.push_back(adId);
        options = o;
    }
    void Finish(const std::string& adId, bool completed) { RaiseAdFinished(adId, completed); }
};

struct ScriptedAd : RewardedAd {
    using RewardedAd::RewardedAd;
    bool loaded = false;
    int loads = 0;
    int shows = 0;
    void LoadAd(const AdRequest&) override { ++loads; }
    bool IsLoaded() const override { return loaded; }
    void Show() override { ++shows; }
};

struct ScriptedAdMob : AdMobSdk {
    std::vector<std::string> initialized;
    std::vector<std::shared_ptr<ScriptedAd>> ads;
    void Initialize(const std::string& appId) override { initialized.push_back(appId); }
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override {
        ads.push_back(std::make_shared<ScriptedAd>(adUnitId));
        return ads.back();
    }
};

// Runs fn on a thread of its own and waits for it: an SDK calling back from its own thread.
template <class F>
void FromWorker(F fn) {
    std::thread(fn).join();
}

// Counts each of the three callbacks of a request.
struct Calls {
    int reward = 0, cancel = 0, error = 0;
    ADs::Action Reward() { return [this] { ++reward; }; }
    ADs::Action Cancel() { return [this] { ++cancel; }; }
    ADs::Action Error() { return [this] { ++error; }; }
};

class AdsFixture : public testing::Test {
protected:
    void SetUp() override {
        FreshDataFolder();
        LocalizationManager::LoadLocalizedText("EN");
        TransportDriver::ResetLinkState();
        TransportDriver::SetServerAddress("127.0.0.1");
        TransportDriver::SetServerLink("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/tessaly/api/v1/");
        TransportDriver::SetServerPort(ClosedPort());
        ClientIdentity::SetProvider([] {
            ClientIdentity identity;
            identity.userId = 42;
            identity.storedUserId = 42;
            return identity;
        });
        AdsNotices::SetObserver([this](const std::string& line) { notices.push_back(line); });
        SharedData::COUNTRYCODE = "IR";
        SharedData::Debug = false;
    }
    void TearDown() override {
        AdsNotices::SetObserver(nullptr);
        engine::Workers::Shutdown();
        ClientIdentity::SetProvider(nullptr);
        AdsProviders::UseSdks(nullptr, nullptr);
        HouseAds::Reset();
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        SharedData::COUNTRYCODE = "IR";
        SharedData::Debug = false;
    }

    // The scripted SDKs stand in for both providers.
    void Script() { AdsProviders::UseSdks(tapsell, adMob); }
    // The game server answers every request with `reply`.
    void Serve(std::string reply) {
        server = std::make_unique<FrameServer>([reply](const std::string&) { return FrameServer::Frame(reply); });
        TransportDriver::SetServerPort(server->port());
    }
    // Presses `button` and lets the scripted Tapsell SDK answer with a video and show it.
    void ShowTapsellVideo(engine::Button* button) {
        const auto asked = tapsell->requests.size();
        const auto shown = tapsell->shown.size();
        host.Tap(button->node()->rect.WorldRect().Center());
        host.Step(2);
        ASSERT_TRUE(host.StepUntil([&] { return tapsell->requests.size() > asked; }));
        auto listener = tapsell->requests.back().listener;
        FromWorker([&] { listener.onAdAvailable("ad"); });
        ASSERT_TRUE(host.StepUntil([&] { return tapsell->shown.size() > shown; }, 10));
    }
    // The shown Tapsell video ends, watched to the end or not.
    void FinishTapsellVideo(bool completed) {
        FromWorker([&] { tapsell->Finish("ad", completed); });
        host.Step(3);
    }
    int Count(const std::string& line) const {
        return static_cast<int>(std::count(notices.begin(), notices.end(), line));
    }
    bool Saw(const std::string& line) const { return Count(line) > 0; }

    engine::HeadlessHost host{60};
    std::shared_ptr<ScriptedTapsell> tapsell = std::make_shared<ScriptedTapsell>();
    std::shared_ptr<ScriptedAdMob> adMob = std::make_shared<ScriptedAdMob>();
    std::unique_ptr<FrameServer> server;
    std::vector<std::string> notices;
    Calls calls;
};

} // namespace tessaly::test
