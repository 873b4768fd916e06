// Continue after a loss: the loss panel's video button, the reward, the continue button and the
// wait for the result page, on the headless host with the real shell, a frame server answering the
// video gate and scripted advertising SDKs (their notifications sent from another thread).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/platform/Log.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/WaitingDialog.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RtlLabel.h"
#include "game/ads/AdsTestKit.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameTrace.h"
#include "game/pages/GamePages.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/Config.h"
#include "game/state/SharedState.h"
#include "game/state/TempProfile.h"

namespace tessaly {
namespace {

std::vector<nlohmann::json> gTrace;

class ContinueByVideoTest : public test::AdsFixture {
protected:
    TempProfile profile;

    void SetUp() override {
        AdsFixture::SetUp();
        gTrace.clear();
        engine::AudioDevice::OpenVirtual(true);
        GamePages::RegisterAll();
        GameTrace::SetListener([](const std::string& line) { gTrace.push_back(nlohmann::json::parse(line)); });
        Script();
        Serve(R"({"response":100})");
    }
    void TearDown() override {
        GameTrace::SetListener(nullptr);
        AdsFixture::TearDown();
        engine::AudioDevice::Close();
        SharedResources::CURRENT_PAGE.clear();
    }

    // One note in lane 0 at 1000 ms that the player misses, then notes every 2 s from 6000 ms.
    GamePage* Open() {
        nlohmann::json chart = nlohmann::json::array();
        chart.push_back({{"time", 1000}, {"elapsed", 0}, {"column", 0}});
        for (int i = 0; i < 6; ++i) chart.push_back({{"time", 6000 + 2000 * i}, {"elapsed", 0}, {"column", (i + 1) % 4}});
        test::SetChosenSong({.easy = chart.dump(), .hard = "", .delay = 1000, .timeToArrive = 800, .count = 6,
                             .delayB = 0, .timeToArriveB = 0, .countB = 0});
        engine::Node* shell = ShellScenes::BuildShell();
        shell->GetComponent<engine::AudioSource>()->SetClip(
            engine::AudioClip::FromPcm(std::vector<float>(30 * 48000 * 2, 0.0f), 48000, 2, "song"));
        host.Step();
        SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
        EXPECT_TRUE(host.StepUntil([] { return GamePage::Current() && OnPage("GameScene"); }, 300));
        EXPECT_TRUE(host.StepUntil([] { return !SharedResources::sharedResources->sceneFaderCanvas->activeInHierarchy(); }, 120));
        return GamePage::Current();
    }
    static bool OnPage(const std::string& page) { return engine::SceneManager::ActiveSceneName() == page; }
    static double AudioMs() { return SharedResources::Audio::GameSound->time() * 1000.0; }
    void Press(engine::Button* button) {
        host.Tap(button->node()->rect.WorldRect().Center());
        host.Step(2);
    }
    // Starts the run and lets the first tile fall untouched.
    void Lose(GamePage* page) {
        ASSERT_TRUE(host.StepUntil([&] { return page->lost() || page->view().startGame->node()->activeSelf(); }, 5));
        Press(page->view().startGame);
        ASSERT_TRUE(host.StepUntil([&] { return page->lost(); }, 600));
    }
    // Presses the video button and lets the Tapsell SDK (asked first: the country is "IR") play a
    // video to its end.
    void WatchVideo(GamePage* page) {
        ShowTapsellVideo(page->view().videoButton);
        FinishTapsellVideo(true);
        ASSERT_TRUE(host.StepUntil([&] { return page->view().startGame->node()->activeSelf(); }, 10));
    }
    static std::vector<nlohmann::json> Events(const std::string& name) {
        std::vector<nlohmann::json> out;
        for (const auto& e : gTrace)
            if (e["event"] == name) out.push_back(e);
        return out;
    }
};

TEST_F(ContinueByVideoTest, TheContinueResumesFromTheSavedTimeWithTheNextChartEntry) {
    GamePage* page = Open();
    Lose(page);
    ASSERT_EQ(Events("spawn").size(), 1u);
    const float saved = page->savedTime();
    EXPECT_GT(saved, 1.0f);
    EXPECT_TRUE(page->view().pauseMenu->activeSelf());
    EXPECT_TRUE(page->view().missMark->activeSelf());
    WatchVideo(page);
    // The continue button is offered: the panel is down, the start button reads "Continue".
    EXPECT_FALSE(page->view().pauseMenu->activeSelf());
    EXPECT_FALSE(page->view().missMark->activeSelf());   // the mark of the loss goes with it
    EXPECT_FALSE(SharedData::IsActivePauseMenu);
    EXPECT_FLOAT_EQ(page->view().pauseMenu->GetChild(1)->GetComponent<engine::Image>()->fillAmount(), 1);
    EXPECT_EQ(page->view().txtButtonStart->text(), "Continue");
    EXPECT_EQ(page->view().startGame->onClick.listenerCount(), 2);
    EXPECT_FALSE(page->lost());
    EXPECT_FALSE(page->running());
    EXPECT_FALSE(OnPage("ResultPage"));
    Press(page->view().startGame);
    EXPECT_TRUE(page->running());
    EXPECT_TRUE(page->resultPending());
    EXPECT_FALSE(page->view().startGame->node()->activeSelf());
    EXPECT_TRUE(SharedResources::Audio::GameSound->isPlaying());
    EXPECT_NEAR(AudioMs(), saved * 1000.0, 40.0);
    for (auto* lane : page->view().redButton) EXPECT_EQ(lane->onClick.listenerCount(), 1) << "armed once";
    // The next tile is the entry after the one that was missed, in its own time.
    ASSERT_TRUE(host.StepUntil([&] { return Events("spawn").size() == 2; }, 600));
    EXPECT_EQ(Events("spawn")[1]["index"], 1);
    EXPECT_EQ(Events("spawn")[1]["lane"], 1);
    EXPECT_NEAR(AudioMs(), 6000 - 800, 40.0);
    ASSERT_EQ(Events("continue").size(), 1u);
}

TEST_F(ContinueByVideoTest, AnOldWaitNeverEndsAContinuedRun) {
    GamePage* page = Open();
    Lose(page);
    host.Step(60);   // the video button 1 s after the loss
    WatchVideo(page);
    Press(page->view().startGame);
    // Well past the 3.5 s of the first loss's wait: the run goes on.
    host.Step(4 * 60);
    EXPECT_TRUE(OnPage("GameScene"));
    EXPECT_TRUE(page->running());
    // A second loss opens the result page 3.5 s later, as a first one does.
    ASSERT_TRUE(host.StepUntil([&] { return page->lost(); }, 900));
    host.Step(200);
    EXPECT_TRUE(OnPage("GameScene"));
    EXPECT_TRUE(host.StepUntil([] { return OnPage("ResultPage"); }, 60));
}

TEST_F(ContinueByVideoTest, TwoRewardsAddTwoContinueHandlersThatOnePressRuns) {
    GamePage* page = Open();
    Lose(page);
    WatchVideo(page);
    Press(page->view().startGame);
    ASSERT_TRUE(host.StepUntil([&] { return page->lost(); }, 900));
    EXPECT_TRUE(page->view().pauseMenu->activeSelf());
    WatchVideo(page);
    EXPECT_EQ(page->view().startGame->onClick.listenerCount(), 3);
    const auto before = Events("continue").size();
    Press(page->view().startGame);
    EXPECT_EQ(Events("continue").size(), before + 2);
    EXPECT_TRUE(page->running());
    for (auto* lane : page->view().redButton) EXPECT_EQ(lane->onClick.listenerCount(), 1);
    // One wrong tap is one loss, not one per handler.
    const auto losses = Events("lose").size();
    host.Tap({3.5f * 270, 900});
    host.Step(2 * 60);
    EXPECT_EQ(Events("lose").size(), losses + 1);
}

TEST_F(ContinueByVideoTest, AGateWithNoVideoLeavesThePanelUpAndNothingPending) {
    AdsProviders::UseSdks(nullptr, nullptr);
    ASSERT_TRUE(HouseAds::Configure("none"));
    GamePage* page = Open();
    Lose(page);
    Press(page->view().videoButton);
    ASSERT_TRUE(host.StepUntil([&] { return Saw("message:No video ads available. Please try again later."); }));
    host.Step(5 * 60);
    EXPECT_TRUE(OnPage("GameScene"));
    EXPECT_TRUE(page->view().pauseMenu->activeSelf());
    EXPECT_FALSE(page->resultPending());
    EXPECT_EQ(page->view().startGame->onClick.listenerCount(), 1);
}

TEST_F(ContinueByVideoTest, ARewardAfterThePageWasLeftIsDropped) {
    GamePage* page = Open();
    Lose(page);
    ShowTapsellVideo(page->view().videoButton);
    // The back key takes the player to the result page while the video plays.
    SharedData::IsActivePauseMenu = false;
    SharedResources::OnPageSelected(Config::PAGE_RESULT_PAGE);
    ASSERT_TRUE(host.StepUntil([] { return OnPage("ResultPage"); }, 300));
    test::LogCapture log;
    FinishTapsellVideo(true);
    EXPECT_NE(log.text().find("came after the game page was left"), std::string::npos);
    EXPECT_TRUE(OnPage("ResultPage"));
}

} // namespace
} // namespace tessaly

namespace tessaly {
namespace {

TEST_F(ContinueByVideoTest, AnIncompleteVideoAcknowledgedOneSecondAfterTheLossOpensTheResultAtOnce) {
    GamePage* page = Open();
    Lose(page);
    host.Step(60);
    Press(page->view().videoButton);
    EXPECT_TRUE(SharedResources::waitingDialog->IsShowing());
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->requests.empty(); }));
    auto listener = tapsell->requests.back().listener;
    test::FromWorker([&] { listener.onAdAvailable("ad"); });
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->shown.empty(); }, 10));
    EXPECT_FALSE(SharedResources::waitingDialog->IsShowing());
    FinishTapsellVideo(false);
    MessageDialog& message = *SharedResources::messageDialog;
    ASSERT_TRUE(host.StepUntil([&] { return message.IsShowing(); }, 10));
    EXPECT_EQ(message.text(), "The operation was not successful!");
    // Not cancelable: no close button, and the back key leaves it up.
    EXPECT_FALSE(message.dialogObject->GetChild(1)->FindChild("Button Close")->activeSelf());
    host.PressBack();
    host.Step(2);
    EXPECT_TRUE(message.IsShowing());
    EXPECT_TRUE(OnPage("GameScene"));
    engine::Node* ok = message.dialogObject->GetChild(1)->FindChild("ok");
    const double okAt = engine::Time::realtimeSinceStartup;
    host.Tap(ok->rect.WorldRect().Center());
    host.Step(2);
    EXPECT_FALSE(message.IsShowing());
    // At once (the scene's fade only), not after a wait of its own; the old wait then does
    // nothing more.
    ASSERT_TRUE(host.StepUntil([] { return OnPage("ResultPage"); }, 60));
    EXPECT_LT(engine::Time::realtimeSinceStartup - okAt, 1.0);
    EXPECT_FALSE(SharedData::IsActivePauseMenu);
    host.Step(4 * 60);
    EXPECT_TRUE(OnPage("ResultPage"));
    int resultPages = 0;
    for (const auto& e : Events("page")) resultPages += e["page"] == "ResultPage";
    EXPECT_EQ(resultPages, 1);
}

} // namespace
} // namespace tessaly

namespace tessaly {
namespace {

TEST_F(ContinueByVideoTest, ASecondRewardForTheSameLossIsNotPaid) {
    SharedData::COUNTRYCODE = "US";   // AdMob first: each request has a video of its own
    GamePage* page = Open();
    Lose(page);
    // Two requests for one loss: the busy dialog of the first is closed (as the back key closes
    // it) and the video button pressed again.
    Press(page->view().videoButton);
    ASSERT_TRUE(host.StepUntil([&] { return adMob->ads.size() == 1; }));
    ASSERT_TRUE(SharedResources::waitingDialog->Close());
    host.Step(2);
    Press(page->view().videoButton);
    ASSERT_TRUE(host.StepUntil([&] { return adMob->ads.size() == 2; }));
    for (auto& ad : adMob->ads) {
        ad->loaded = true;
        test::FromWorker([&] { ad->OnAdLoaded.Raise(); });
    }
    ASSERT_TRUE(host.StepUntil([&] { return adMob->ads[1]->shows == 1; }, 10));
    test::FromWorker([&] { adMob->ads[0]->OnUserEarnedReward.Raise(); });
    ASSERT_TRUE(host.StepUntil([&] { return page->view().startGame->node()->activeSelf(); }, 10));
    Press(page->view().startGame);
    ASSERT_TRUE(page->running());
    host.Step(30);
    const double playing = AudioMs();
    test::LogCapture log;
    test::FromWorker([&] { adMob->ads[1]->OnUserEarnedReward.Raise(); });
    host.Step(3);
    EXPECT_NE(log.text().find("not lost: dropped"), std::string::npos);
    EXPECT_FALSE(page->view().startGame->node()->activeSelf());
    EXPECT_EQ(page->view().startGame->onClick.listenerCount(), 2);
    EXPECT_TRUE(page->running());
    EXPECT_GT(AudioMs(), playing);
}

} // namespace
} // namespace tessaly

namespace tessaly {
namespace {

TEST_F(ContinueByVideoTest, ARunRestartedWithinTheWaitIsNotEndedByTheOldOne) {
    GamePage* page = Open();
    Lose(page);
    // The back key takes the player to the result page at once, and play again starts a new run.
    SharedData::IsActivePauseMenu = false;
    SharedResources::OnPageSelected(Config::PAGE_RESULT_PAGE);
    ASSERT_TRUE(host.StepUntil([] { return OnPage("ResultPage"); }, 120));
    SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
    ASSERT_TRUE(host.StepUntil([] { return OnPage("GameScene") && GamePage::Current(); }, 120));
    host.Step(4 * 60);
    EXPECT_TRUE(OnPage("GameScene"));
}

} // namespace
} // namespace tessaly
