// The provider driver with scripted SDKs (notifications sent from other threads) and with the
// house provider that stands in for both on desktop.
#include "game/ads/AdsSettings.h"
#include "game/ads/AdsTestKit.h"

#include "engine/ui/Button.h"

namespace tessaly {
namespace {

using test::AdsFixture;

class AdsProvidersTest : public AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        Script();
    }
    void Load(std::vector<std::string> rest, const std::string& prov) {
        AdsProviders::Driver()->LoadVideoAd(std::move(rest), calls.Reward(), calls.Cancel(), calls.Error(), prov);
    }
};

TEST_F(AdsProvidersTest, ASecondDriverDestroysItselfAndTheFirstOutlivesSceneLoads) {
    AdsProviders* first = AdsProviders::Driver();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AdsProviders::Driver(), first);
    engine::Node* other = engine::Node::Create("AnotherDriver");
    other->AddComponent<AdsProviders>();
    host.Step(2);
    EXPECT_EQ(engine::Node::Find("AnotherDriver"), nullptr) << "the second driver is gone";
    EXPECT_EQ(AdsProviders::adsProviders, first);
    EXPECT_FALSE(first->node()->isDestroyed());
}

TEST_F(AdsProvidersTest, InitStartsEachSdkWithItsOwnSettingAndNothingElse) {
    AdsProviders* driver = AdsProviders::Driver();
    driver->Init("Tapsell");
    driver->Init("AdMob");
    driver->Init("admob");
    driver->Init("");
    driver->CheckAds();
    EXPECT_EQ(tapsell->initialized, std::vector<std::string>{build::TAPSELL_APP_KEY});
    EXPECT_EQ(adMob->initialized, std::vector<std::string>{build::ADMOB_APP_ID});
}

TEST_F(AdsProvidersTest, NamesAreComparedExactly) {
    for (const char* name : {"admob", "tapsell", "ADMOB", " AdMob", ""}) Load({"AdMob"}, name);
    host.Step(10);
    EXPECT_TRUE(tapsell->requests.empty());
    EXPECT_TRUE(adMob->ads.empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(AdsProvidersTest, ACompletedTapsellVideoRewardsOnceAndClearsTheSlot) {
    AdsNotices::ShowBusy();
    Load({"AdMob"}, "Tapsell");
    ASSERT_EQ(tapsell->requests.size(), 1u);
    EXPECT_EQ(tapsell->requests[0].zone, build::TAPSELL_ZONE_ID);
    EXPECT_FALSE(tapsell->requests[0].cached);
    EXPECT_TRUE(tapsell->HasAdFinishedListener());
    // The ad is there, twice (a repeat from the SDK): it is shown once, with the four options.
    test::FromWorker([&] {
        tapsell->requests[0].listener.onAdAvailable("ad-1");
        tapsell->requests[0].listener.onAdAvailable("ad-1");
    });
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->shown.empty(); }, 10));
    host.Step(3);
    EXPECT_EQ(tapsell->shown, std::vector<std::string>{"ad-1"});
    EXPECT_FALSE(tapsell->options.backDisabled);
    EXPECT_FALSE(tapsell->options.immersiveMode);
    EXPECT_TRUE(tapsell->options.rotationUnlocked);
    EXPECT_TRUE(tapsell->options.showDialog);
    EXPECT_FALSE(AdsNotices::BusyShowing());
    // Finished, completed, reported twice: one reward, the slot is clear.
    test::FromWorker([&] {
        tapsell->Finish("ad-1", true);
        tapsell->Finish("ad-1", true);
    });
    ASSERT_TRUE(host.StepUntil([&] { return calls.reward > 0; }, 10));
    host.Step(3);
    EXPECT_EQ(calls.reward, 1);
    EXPECT_EQ(calls.cancel + calls.error, 0);
    EXPECT_FALSE(tapsell->HasAdFinishedListener());
    test::FromWorker([&] { tapsell->Finish("ad-1", true); });
    host.Step(3);
    EXPECT_EQ(calls.reward, 1);
    EXPECT_TRUE(adMob->ads.empty());
}

TEST_F(AdsProvidersTest, EachTapsellFailureHandsTheRequestToTheNextProvider) {
    struct Case {
        const char* name;
        std::function<void(TapsellRequestListener&)> fire;
    };
    const Case cases[] = {
        {"no ad", [](TapsellRequestListener& l) { l.onNoAdAvailable(); }},
        {"error", [](TapsellRequestListener& l) { l.onError("boom"); }},
        {"no network", [](TapsellRequestListener& l) { l.onNoNetwork(); }},
        {"expiring", [](TapsellRequestListener& l) { l.onExpiring("ad-2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = adMob->ads.size();
        Load({"AdMob"}, "Tapsell");
        auto& listener = tapsell->requests.back().listener;
        test::FromWorker([&] { c.fire(listener); });
        ASSERT_TRUE(host.StepUntil([&] { return adMob->ads.size() > before; }, 10));
        // Anything later from the same request is ignored.
        test::FromWorker([&] {
            c.fire(listener);
            listener.onAdAvailable("late");
        });
        host.Step(3);
        EXPECT_EQ(adMob->ads.size(), before + 1);
        EXPECT_TRUE(tapsell->shown.empty());
    }
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
}

TEST_F(AdsProvidersTest, AnIncompleteTapsellVideoSaysSoWithAMessageThatCannotBeClosed) {
    Load({}, "Tapsell");
    test::FromWorker([&] { tapsell->requests[0].listener.onAdAvailable("ad-3"); });
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->shown.empty(); }, 10));
    test::FromWorker([&] { tapsell->Finish("ad-3", false); });
    ASSERT_TRUE(host.StepUntil([&] { return Saw("message:The operation was not successful!"); }, 10));
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
    EXPECT_FALSE(tapsell->HasAdFinishedListener());
}

TEST_F(AdsProvidersTest, AnAdMobRewardArrivesOnceAndTheCloseAfterItDoesNothing) {
    AdsNotices::ShowBusy();
    test::LogCapture log;
    Load({"Tapsell"}, "AdMob");
    ASSERT_EQ(adMob->ads.size(), 1u);
    auto ad = adMob->ads[0];
    EXPECT_EQ(ad->adUnitId(), build::ADMOB_LIVE_UNIT);
    EXPECT_EQ(ad->loads, 1);
    EXPECT_EQ(ad->handlerCount(), 4);
    ad->loaded = true;
    test::FromWorker([&] { ad->OnAdLoaded.Raise(); });
    ASSERT_TRUE(host.StepUntil([&] { return ad->shows > 0; }, 10));
    EXPECT_FALSE(AdsNotices::BusyShowing());
    EXPECT_EQ(ad->OnAdLoaded.count() + ad->OnAdFailedToLoad.count(), 0);
    EXPECT_EQ(ad->OnUserEarnedReward.count() + ad->OnAdClosed.count(), 2);
    test::FromWorker([&] {
        ad->OnUserEarnedReward.Raise();
        ad->OnUserEarnedReward.Raise();
        ad->OnAdClosed.Raise();
    });
    ASSERT_TRUE(host.StepUntil([&] { return calls.reward > 0; }, 10));
    host.Step(3);
    EXPECT_EQ(calls.reward, 1);
    EXPECT_EQ(ad->handlerCount(), 0);
    EXPECT_EQ(AdsProviders::Driver()->openAdMobRequests(), 0);
    EXPECT_EQ(log.text().find("OnAdClosed"), std::string::npos);
    EXPECT_TRUE(tapsell->requests.empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("Admob enterrr"), std::string::npos);
}

TEST_F(AdsProvidersTest, AnAdMobVideoClosedBeforeItsRewardCallsNothing) {
    test::LogCapture log;
    Load({"Tapsell"}, "AdMob");
    auto ad = adMob->ads[0];
    ad->loaded = true;
    test::FromWorker([&] { ad->OnAdLoaded.Raise(); });
    ASSERT_TRUE(host.StepUntil([&] { return ad->shows > 0; }, 10));
    test::FromWorker([&] { ad->OnAdClosed.Raise(); });
    ASSERT_TRUE(host.StepUntil([&] { return log.text().find("OnAdClosed") != std::string::npos; }, 10));
    test::FromWorker([&] { ad->OnUserEarnedReward.Raise(); });
    host.Step(3);
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(tapsell->requests.empty());
    EXPECT_EQ(AdsProviders::Driver()->openAdMobRequests(), 0) << "the request keeps nothing after it ended";
}

TEST_F(AdsProvidersTest, AnAdMobFailureOrAnEmptyLoadGoesOnToTheNextProvider) {
    struct Case {
        const char* name;
        std::function<void(test::ScriptedAd&)> fire;
        const char* logLine;
    };
    const Case cases[] = {
        {"failed to load", [](test::ScriptedAd& ad) { ad.OnAdFailedToLoad.Raise("No fill."); },
         "admob video failed : No fill."},
        {"loaded but empty", [](test::ScriptedAd& ad) { ad.OnAdLoaded.Raise(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        const auto before = tapsell->requests.size();
        Load({"Tapsell"}, "AdMob");
        auto ad = adMob->ads.back();
        test::FromWorker([&] { c.fire(*ad); });
        ASSERT_TRUE(host.StepUntil([&] { return tapsell->requests.size() > before; }, 10));
        EXPECT_EQ(ad->shows, 0);
        EXPECT_EQ(ad->handlerCount(), 0);
        if (c.logLine) {
            EXPECT_NE(log.text().find(c.logLine), std::string::npos);
        }
    }
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
}

TEST_F(AdsProvidersTest, DebugRunsAskForTheTestUnit) {
    SharedData::Debug = true;
    Load({}, "AdMob");
    SharedData::Debug = false;
    Load({}, "AdMob");
    ASSERT_EQ(adMob->ads.size(), 2u);
    EXPECT_EQ(adMob->ads[0]->adUnitId(), build::ADMOB_TEST_UNIT);
    EXPECT_EQ(adMob->ads[1]->adUnitId(), build::ADMOB_LIVE_UNIT);
    EXPECT_NE(std::string(build::ADMOB_TEST_UNIT), build::ADMOB_LIVE_UNIT);
}

TEST_F(AdsProvidersTest, ANotificationAfterTheDriverIsGoneIsDropped) {
    Load({"AdMob"}, "Tapsell");
    auto listener = tapsell->requests[0].listener;
    engine::Node::Destroy(AdsProviders::Driver()->node());
    host.Step();
    ASSERT_EQ(AdsProviders::adsProviders, nullptr);
    test::FromWorker([&] { listener.onNoAdAvailable(); });
    host.Step(3);
    EXPECT_EQ(AdsProviders::adsProviders, nullptr) << "no driver is made again for a late notification";
    EXPECT_TRUE(adMob->ads.empty());
}

// ---- The house provider ------------------------------------------------------------------

class HouseAdsTest : public AdsFixture {
protected:
    void Load(std::vector<std::string> rest, const std::string& prov) {
        AdsProviders::Driver()->LoadVideoAd(std::move(rest), calls.Reward(), calls.Cancel(), calls.Error(), prov);
    }
    void Close() {
        ASSERT_NE(HouseAds::CloseButton(), nullptr);
        host.Tap(HouseAds::CloseButton()->rect.WorldRect().Center());
        host.Step(3);
    }
    static constexpr int VIDEO_FRAMES = HouseAds::VIDEO_SECONDS * 60;
};

TEST_F(HouseAdsTest, SettingsNameAModeForBothOrForEach) {
    struct Case {
        const char* setting;
        bool ok;
        const char* tapsell;
        const char* adMob;
    };
    const Case cases[] = {
        {"none", true, "none", "none"},
        {"tapsell=fail,admob=expire", true, "fail", "expire"},
        {"admob=network", true, "fail", "network"},   // Tapsell keeps its mode
        {"play", true, "play", "play"},
        {"tapsell=play,admob=bogus", false, "play", "play"},
        {"Play", false, "play", "play"},
        {"", false, "play", "play"},
        {"tapsell=", false, "play", "play"},
        {"unity=play", false, "play", "play"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HouseAds::Configure(c.setting), c.ok) << c.setting;
        EXPECT_STREQ(HouseAds::NameOf(HouseAds::TapsellMode()), c.tapsell) << c.setting;
        EXPECT_STREQ(HouseAds::NameOf(HouseAds::AdMobMode()), c.adMob) << c.setting;
    }
}

TEST_F(HouseAdsTest, EveryModeOfEitherProviderHandsBackOrPlays) {
    for (const char* provider : {"Tapsell", "AdMob"}) {
        for (const char* mode : {"none", "fail", "network", "expire"}) {
            SCOPED_TRACE(std::string(provider) + " " + mode);
            notices.clear();
            ASSERT_TRUE(HouseAds::Configure(mode));
            Load({}, provider);
            ASSERT_TRUE(host.StepUntil([&] { return Saw("message:No video ads available. Please try again later."); },
                                  120));
            EXPECT_EQ(HouseAds::VideoShowing(), nullptr);
        }
    }
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
}

TEST_F(HouseAdsTest, AWatchedHouseVideoRewardsOnceForEitherProvider) {
    for (const char* provider : {"Tapsell", "AdMob"}) {
        SCOPED_TRACE(provider);
        calls = {};
        Load({}, provider);
        ASSERT_TRUE(host.StepUntil([] { return HouseAds::VideoShowing() != nullptr; }, 120));
        host.Step(VIDEO_FRAMES + 5);
        Close();
        host.Step(3);
        EXPECT_EQ(HouseAds::VideoShowing(), nullptr);
        EXPECT_EQ(calls.reward, 1);
        EXPECT_EQ(calls.cancel + calls.error, 0);
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(HouseAdsTest, ClosingTheHouseVideoEarlyIsIncomplete) {
    Load({}, "AdMob");
    ASSERT_TRUE(host.StepUntil([] { return HouseAds::VideoShowing() != nullptr; }, 120));
    host.Step(VIDEO_FRAMES / 2);
    Close();
    host.Step(VIDEO_FRAMES);
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
    EXPECT_TRUE(notices.empty()) << "an early close of the AdMob video says nothing";

    Load({}, "Tapsell");
    ASSERT_TRUE(host.StepUntil([] { return HouseAds::VideoShowing() != nullptr; }, 120));
    host.Step(VIDEO_FRAMES / 2);
    Close();
    EXPECT_TRUE(host.StepUntil([&] { return Saw("message:The operation was not successful!"); }, 10));
    EXPECT_EQ(calls.reward, 0);
}

} // namespace
} // namespace tessaly
