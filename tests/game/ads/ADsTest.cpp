// The video gate against a frame server on loopback, with scripted SDKs behind the driver.
#include "game/ads/AdsTestKit.h"

#include "engine/audio/AudioDevice.h"
#include "engine/ui/RtlLabel.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/state/TempProfile.h"

namespace tessaly {
namespace {

using test::AdsFixture;

class ADsTest : public AdsFixture {};

TEST_F(ADsTest, OnlyIrExactlyTriesTapsellFirst) {
    struct Case {
        const char* country;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"IR", {"Tapsell", "AdMob"}}, {"ir", {"AdMob", "Tapsell"}}, {"Ir", {"AdMob", "Tapsell"}},
        {"US", {"AdMob", "Tapsell"}}, {"", {"AdMob", "Tapsell"}},   {"IR ", {"AdMob", "Tapsell"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ADs::ProviderOrder(c.country), c.order) << '"' << c.country << '"';
}

TEST_F(ADsTest, TheCountryDecidesWhichProviderIsAskedFirst) {
    Script();
    Serve(R"({"response":100})");
    for (const char* country : {"IR", "ir"}) {
        SharedData::COUNTRYCODE = country;
        const auto tapsellBefore = tapsell->requests.size();
        const auto adMobBefore = adMob->ads.size();
        ADs::PrepareVideoAd(calls.Reward(), calls.Cancel(), calls.Error());
        ASSERT_TRUE(host.StepUntil([&] {
            return tapsell->requests.size() > tapsellBefore || adMob->ads.size() > adMobBefore;
        })) << country;
        const bool tapsellFirst = tapsell->requests.size() > tapsellBefore;
        EXPECT_EQ(tapsellFirst, std::string(country) == "IR") << country;
    }
    EXPECT_EQ(server->requests().size(), 2u);
}

// Each reply of the server, and what the player sees: nothing else is asked of the providers
// unless the reply is 100.
TEST_F(ADsTest, EveryReplyOfTheServerEndsAsThePlayerExpects) {
    const std::string longRtl = [] {
        std::string s;
        while (s.size() < 10 * 1024) s += "ویدئو امروز تمام شد ";
        return s;
    }();
    struct Case {
        const char* name;
        std::optional<std::string> reply;   // null: nothing listens
        std::vector<std::string> notices;
        bool providerAsked;
    };
    const std::vector<Case> cases = {
        {"no reply", std::nullopt, {"busy", "dismiss", "message:Make sure you are connected to the Internet"}, false},
        {"100", R"({"response":100})", {"busy"}, true},
        {"100 with a message", R"({"response":100,"message":"enjoy"})", {"busy", "dismiss", "message:enjoy"}, true},
        {"-100 with a message", R"({"response":-100,"message":"later"})",
         {"busy", "dismiss", "message:later", "toast:Something went wrong… Contact support for more information"},
         false},
        {"-100", R"({"response":-100})",
         {"busy", "dismiss", "toast:Something went wrong… Contact support for more information"}, false},
        {"0", R"({"response":0})", {"busy"}, false},
        {"no response", R"({})", {"busy"}, false},
        {"0 with 10 KB of Persian", nlohmann::json{{"response", 0}, {"message", longRtl}}.dump(),
         {"busy", "dismiss", "message:" + AdsNotices::Shortened(longRtl)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Script();
        if (c.reply) Serve(*c.reply);
        else TransportDriver::SetServerPort(test::ClosedPort());
        test::LogCapture log;
        ADs::PrepareVideoAd(calls.Reward(), calls.Cancel(), calls.Error());
        // The reply is handled on the main thread once it came: wait for the gate's line about it.
        ASSERT_TRUE(host.StepUntil([&] {
            const std::string text = log.text();
            return text.find("Video: the server") != std::string::npos;
        }, 2000000));
        host.Step(60);
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(!tapsell->requests.empty(), c.providerAsked);
        EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
        if (c.name == std::string("0")) {
            EXPECT_TRUE(AdsNotices::BusyShowing());
        }
        TearDown();
        server.reset();
        tapsell = std::make_shared<test::ScriptedTapsell>();
        notices.clear();
    }
    EXPECT_LE(AdsNotices::Shortened(longRtl).size(), AdsNotices::MESSAGE_LIMIT + 3);
}

TEST_F(ADsTest, NoProviderWithAVideoSaysSoOnceAfterBoth) {
    Script();
    Serve(R"({"response":100})");
    ADs::PrepareVideoAd(calls.Reward(), calls.Cancel(), calls.Error());
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->requests.empty(); }));
    EXPECT_TRUE(adMob->ads.empty());
    test::FromWorker([&] { tapsell->requests[0].listener.onNoAdAvailable(); });
    ASSERT_TRUE(host.StepUntil([&] { return !adMob->ads.empty(); }));
    EXPECT_EQ(Count("message:No video ads available. Please try again later."), 0);
    test::FromWorker([&] { adMob->ads[0]->OnAdFailedToLoad.Raise("No fill."); });
    ASSERT_TRUE(host.StepUntil([&] { return Saw("message:No video ads available. Please try again later."); }));
    // Late and repeated notices of both change nothing.
    test::FromWorker([&] {
        tapsell->requests[0].listener.onNoNetwork();
        adMob->ads[0]->OnAdFailedToLoad.Raise("again");
    });
    host.Step(30);
    EXPECT_EQ(Count("message:No video ads available. Please try again later."), 1);
    EXPECT_EQ(tapsell->requests.size(), 1u);
    EXPECT_EQ(adMob->ads.size(), 1u);
    EXPECT_FALSE(AdsNotices::BusyShowing());
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
}

TEST_F(ADsTest, TheHouseProviderWithNoVideosEndsInOneNotice) {
    ASSERT_TRUE(HouseAds::Configure("none"));
    Serve(R"({"response":100})");
    test::LogCapture log;
    ADs::PrepareVideoAd(calls.Reward(), calls.Cancel(), calls.Error());
    ASSERT_TRUE(host.StepUntil([&] { return Saw("message:No video ads available. Please try again later."); }));
    host.Step(120);
    EXPECT_EQ(Count("message:No video ads available. Please try again later."), 1);
    const std::string text = log.text();
    EXPECT_LT(text.find("Video provider: Tapsell"), text.find("Video provider: AdMob"));
    EXPECT_NE(text.find("admob video failed : No fill."), std::string::npos);
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
}

// With the shell's own dialogs: what the player reads, and the busy dialog's state.
TEST_F(ADsTest, TheShellsDialogsShowWhatTheGateSays) {
    TempProfile profile;
    engine::AudioDevice::OpenVirtual(true);
    ShellScenes::BuildShell();
    host.Step();
    ASSERT_NE(SharedResources::messageDialog, nullptr);
    MessageDialog& message = *SharedResources::messageDialog;
    WaitingDialog& busy = *SharedResources::waitingDialog;
    Script();

    Serve(R"({"response":-100,"message":"پیام سرور: later"})");
    ADs::PrepareVideoAd(calls.Reward(), calls.Cancel(), calls.Error());
    EXPECT_TRUE(busy.IsShowing());
    ASSERT_TRUE(host.StepUntil([&] { return message.IsShowing(); }));
    EXPECT_FALSE(busy.IsShowing());
    EXPECT_EQ(message.text(), "پیام سرور: later");
    EXPECT_TRUE(message.dialogObject->GetChild(1)->FindChild("Button Close")->activeSelf());
    host.Step(2);
    EXPECT_TRUE(Toast::IsShowing());
    EXPECT_EQ(Toast::MessageLabel()->text(), "Something went wrong… Contact support for more information");
    // "Ok" closes the message.
    host.Tap(message.dialogObject->GetChild(1)->FindChild("ok")->rect.WorldRect().Center());
    host.Step(2);
    EXPECT_FALSE(message.IsShowing());

    // A 0 reply without a message leaves the busy dialog to the back key.
    server.reset();
    Serve(R"({"response":0})");
    test::LogCapture log;
    ADs::PrepareVideoAd(calls.Reward(), calls.Cancel(), calls.Error());
    ASSERT_TRUE(host.StepUntil([&] { return log.text().find("Video: the server answered 0") != std::string::npos; }));
    host.Step(120);
    EXPECT_TRUE(busy.IsShowing());
    EXPECT_FALSE(message.IsShowing());
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
    engine::Engine::Reset();
    engine::AudioDevice::Close();
}

} // namespace
} // namespace tessaly
