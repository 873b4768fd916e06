// The result screen on the headless host with the real shell: the payout, the totals, the best
// score, the count-ups, the level-up check, the three buttons and the double-coin video (a frame
// server answers the video gate; a scripted SDK plays the video, notifying from another thread).
#include <gtest/gtest.h>

#include "engine/audio/AudioDevice.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "game/ads/AdsTestKit.h"
#include "game/progression/Level.h"
#include "game/progression/ResultPage.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/SharedState.h"
#include "game/state/TempProfile.h"

namespace tessaly {
namespace {

class ResultPageTest : public test::AdsFixture {
protected:
    TempProfile profile;

    void SetUp() override {
        AdsFixture::SetUp();
        engine::AudioDevice::OpenVirtual(true);
        ResultPage::Register();
        // The real main menu lives above this layer; the result page goes to a plain page.
        engine::SceneManager::Register(Config::PAGE_MAIN_MENU,
                                       [] { ShellScenes::BuildPlaceholderPage(Config::PAGE_MAIN_MENU); });
        ShellScenes::RegisterShellScenes();
        ShellScenes::BuildShell();
        host.Step();
        Script();
        Serve(R"({"response":100})");
        SetBalance(100, 25);
        test::SetProfile({.thisLevel = Level::LevelOf(SharedData::Xp), .levelUpDialog = false, .sumStars = 0, .sumCrown = 0});
        test::SetWallet({.gems = 7});
        test::SetChosenSong({.numberIndex = 3});
    }
    void TearDown() override {
        ResultPage::topBarLabels = nullptr;
        AdsFixture::TearDown();
        engine::AudioDevice::Close();
        SharedResources::CURRENT_PAGE.clear();
    }
    static void SetBalance(int coins, int xp) {
        test::SetWallet({.coins = coins});
        AccountManager::SetCoins(coins);
        test::SetProfile({.xp = xp});
        AccountManager::SetXp(xp);
    }
    // Opens the result page for a run of `hits` with these milestones; returns it on the frame
    // it started.
    ResultPage* Open(int hits, std::vector<int> milestones) {
        SharedData::LastCount = hits;
        SharedData::ListCrownStars = std::move(milestones);
        SharedResources::OnPageSelected(Config::PAGE_RESULT_PAGE);
        EXPECT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == "ResultPage"; }, 300));
        host.Step();   // the page's start
        engine::Node* root = engine::Node::Find("ResultPage");
        return root ? root->GetComponent<ResultPage>() : nullptr;
    }
    void ToMainMenu() {
        SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
        ASSERT_TRUE(host.StepUntil([] { return OnPage("MainMenu"); }, 300));
    }
    static bool OnPage(const std::string& page) { return engine::SceneManager::ActiveSceneName() == page; }
    // The shell's fade covers the page until it has come in.
    void PageIn() {
        host.StepUntil([] { return !SharedResources::sharedResources->sceneFaderCanvas->activeInHierarchy(); }, 120);
    }
    void Press(engine::Button* button) {
        PageIn();
        host.Tap(button->node()->rect.WorldRect().Center());
        host.Step(2);
    }
    // The double-coin video, watched to its end by the Tapsell SDK (asked first for "IR").
    void WatchVideo(ResultPage* page) {
        PageIn();
        ShowTapsellVideo(page->view().doubleCoin);
        FinishTapsellVideo(true);
    }
};

TEST_F(ResultPageTest, TheRunPaysItsMilestonesAndATenthOfItsScore) {
    struct Case {
        const char* name;
        int hits;
        std::vector<int> milestones;
        int earned, stars, crowns;
    };
    const Case cases[] = {
        {"57 hits, three stars", 57, {5, 5, 5, 0, 0, 0}, 20, 3, 0},
        {"400 hits, everything", 400, {5, 5, 5, 15, 15, 15}, 100, 3, 3},
        {"9 hits, nothing", 9, {0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"one star", 10, {5, 0, 0, 0, 0, 0}, 6, 1, 0},
        {"four milestones", 123, {5, 5, 5, 15, 0, 0}, 42, 3, 1},
        {"five milestones", 250, {5, 5, 5, 15, 15, 0}, 70, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBalance(100, 25);
        test::SetProfile({.sumStars = 4, .sumCrown = 1});
        AccountManager::SetSumStars(4);
        AccountManager::SetSumCrowns(1);
        ResultPage* page = Open(c.hits, c.milestones);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->earned(), c.earned);
        // Stored on the frame the page started, before any count-up has finished.
        EXPECT_EQ(AccountManager::GetCoins(), 100 + c.earned);
        EXPECT_EQ(AccountManager::GetXp(), 25 + c.earned);
        EXPECT_EQ(AccountManager::GetSumStars(), 4 + c.stars);
        EXPECT_EQ(AccountManager::GetSumCrowns(), 1 + c.crowns);
        EXPECT_EQ(SharedData::Coins, 100 + c.earned);
        EXPECT_EQ(page->view().coinsGets->text(), std::to_string(c.earned));
        // The stars lit as earned, with their animation; the crowns are not shown.
        for (int i = 0; i < 3; ++i) {
            const bool lit = c.milestones[i] != 0;
            EXPECT_EQ(page->view().animation[i]->enabled, lit) << i;
            EXPECT_EQ(page->view().star[i]->color.a == 1.0f, lit) << i;
        }
        ToMainMenu();
    }
}

TEST_F(ResultPageTest, TheBestScoreIsKeptPerSongAndOnlyABetterOneReplacesIt) {
    AccountManager::SetBestScore(80, 3);
    AccountManager::SetBestScore(500, 4);
    ResultPage* page = Open(80, std::vector<int>(6, 0));
    EXPECT_EQ(AccountManager::GetBestScore(3), 80);
    EXPECT_EQ(page->view().bestScore->text(), "80");
    EXPECT_EQ(SharedData::BestScore, 80);
    ToMainMenu();
    page = Open(81, std::vector<int>(6, 0));
    EXPECT_EQ(AccountManager::GetBestScore(3), 81);
    EXPECT_EQ(AccountManager::GetBestScore(4), 500) << "another song's best is its own";
    EXPECT_EQ(page->view().bestScore->text(), "81");
}

TEST_F(ResultPageTest, ScoreAndCoinsCountUpToTheirEnd) {
    ResultPage* page = Open(400, {5, 5, 5, 15, 15, 15});
    EXPECT_EQ(page->view().txtBestScore->text(), "Best Score");
    EXPECT_EQ(page->view().txtDoubleCoin->text(), "Double Coin");
    EXPECT_TRUE(page->view().balanceStrip->activeSelf());
    EXPECT_EQ(page->view().stripDiamonds->text(), "7");
    bool between = false;
    ASSERT_TRUE(host.StepUntil([&] {
        const int coins = std::stoi(page->view().stripCoins->text());
        between = between || (coins > 100 && coins < 200);
        return page->view().scoreText->text() == "400" && coins == 200;
    }, 3 * 60));
    EXPECT_TRUE(between);
}

TEST_F(ResultPageTest, ALevelUpMarksTheRewardForTheLevelsGained) {
    SetBalance(0, 25);
    test::SetProfile({.thisLevel = 1});
    AccountManager::SetPrizeCoefficientLevel(1);
    // 40 experience: 25 -> 65, level 1 -> 3.
    Open(100, {5, 5, 5, 15, 0, 0});
    EXPECT_EQ(SharedData::Xp, 65);
    EXPECT_EQ(SharedData::Level, 3);
    EXPECT_EQ(SharedData::PrizeCoefficient, 2);
    EXPECT_EQ(AccountManager::GetPrizeCoefficientLevel(), 2);
    EXPECT_TRUE(SharedData::OpenDialogLevelUp);
}

TEST_F(ResultPageTest, PlayAgainAndMainMenuGoWhereTheySay) {
    bool gameBuilt = false;
    engine::SceneManager::Register(Config::PAGE_PLAYGROUND_GAME, [&] {
        gameBuilt = true;
        engine::Node::Create("Game");
    });
    ResultPage* page = Open(10, std::vector<int>(6, 0));
    Press(page->view().againPlay);
    ASSERT_TRUE(host.StepUntil([] { return OnPage("GameScene"); }, 300));
    EXPECT_TRUE(gameBuilt);
    page = Open(10, std::vector<int>(6, 0));
    Press(page->view().goToMain);
    EXPECT_TRUE(host.StepUntil([] { return OnPage("MainMenu"); }, 300));
}

TEST_F(ResultPageTest, DoubleCoinPaysOnceMoreWithoutExperienceAndHidesItsButton) {
    ResultPage* page = Open(57, {5, 5, 5, 0, 0, 0});
    ASSERT_EQ(SharedData::Coins, 120);
    WatchVideo(page);
    EXPECT_TRUE(page->doubled());
    EXPECT_EQ(SharedData::Coins, 140);
    EXPECT_EQ(AccountManager::GetCoins(), 140);
    EXPECT_EQ(SharedData::Xp, 45) << "experience is not doubled";
    EXPECT_FALSE(page->view().doubleCoin->node()->activeSelf());
    EXPECT_TRUE(host.StepUntil([&] { return page->view().stripCoins->text() == "140"; }, 3 * 60));
}

TEST_F(ResultPageTest, TwoRewardsOnOneScreenPayOnce) {
    SharedData::COUNTRYCODE = "US";   // AdMob first: each request has a video of its own
    ResultPage* page = Open(57, {5, 5, 5, 0, 0, 0});
    // Two requests before either video came: the busy dialog of the first is closed (as the back
    // key closes it) and the button pressed again.
    Press(page->view().doubleCoin);
    ASSERT_TRUE(host.StepUntil([&] { return adMob->ads.size() == 1; }));
    ASSERT_TRUE(SharedResources::waitingDialog->Close());
    host.Step(2);
    Press(page->view().doubleCoin);
    ASSERT_TRUE(host.StepUntil([&] { return adMob->ads.size() == 2; }));
    for (auto& ad : adMob->ads) {
        ad->loaded = true;
        test::FromWorker([&] { ad->OnAdLoaded.Raise(); });
    }
    ASSERT_TRUE(host.StepUntil([&] { return adMob->ads[1]->shows == 1; }, 10));
    test::FromWorker([&] {
        for (auto& ad : adMob->ads) ad->OnUserEarnedReward.Raise();
    });
    host.Step(5);
    EXPECT_EQ(SharedData::Coins, 140);
    EXPECT_EQ(AccountManager::GetCoins(), 140);
}

TEST_F(ResultPageTest, ACancelledVideoChangesNothing) {
    ResultPage* page = Open(57, {5, 5, 5, 0, 0, 0});
    PageIn();
    ShowTapsellVideo(page->view().doubleCoin);
    FinishTapsellVideo(false);
    ASSERT_TRUE(host.StepUntil([&] { return SharedResources::messageDialog->IsShowing(); }, 10));
    host.Tap(SharedResources::messageDialog->dialogObject->GetChild(1)->FindChild("ok")->rect.WorldRect().Center());
    host.Step(3);
    EXPECT_FALSE(SharedResources::messageDialog->IsShowing());
    EXPECT_EQ(SharedData::Coins, 120);
    EXPECT_TRUE(page->view().doubleCoin->node()->activeSelf());
    EXPECT_TRUE(OnPage("ResultPage"));
}

TEST_F(ResultPageTest, ARewardAfterTheScreenWasLeftIsDropped) {
    ResultPage* page = Open(57, {5, 5, 5, 0, 0, 0});
    PageIn();
    ShowTapsellVideo(page->view().doubleCoin);
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    ASSERT_TRUE(host.StepUntil([] { return OnPage("MainMenu"); }, 300));
    test::LogCapture log;
    FinishTapsellVideo(true);
    EXPECT_EQ(SharedData::Coins, 120);
    EXPECT_NE(log.text().find("after the result page was left"), std::string::npos);
}

TEST_F(ResultPageTest, TheTopBarsLabelsCountWhenOneLendsThem) {
    engine::Node* bar = engine::Node::Create("TopBar");
    engine::Node::DontDestroyOnLoad(bar);
    auto* coins = engine::Node::Create("Coins", bar)->AddComponent<engine::Label>();
    auto* diamonds = engine::Node::Create("Diamonds", bar)->AddComponent<engine::Label>();
    ResultPage::topBarLabels = [=] { return ResultPage::TopBarLabels{coins, diamonds}; };
    ResultPage* page = Open(400, {5, 5, 5, 15, 15, 15});
    EXPECT_FALSE(page->view().balanceStrip->activeSelf());
    EXPECT_EQ(diamonds->text(), "7");
    EXPECT_TRUE(host.StepUntil([&] { return coins->text() == "200"; }, 3 * 60));
    // Left during a count-up, the bar still ends on the balance.
    ToMainMenu();
    SetBalance(100, 25);
    Open(400, {5, 5, 5, 15, 15, 15});
    host.Step(10);
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    ASSERT_TRUE(host.StepUntil([] { return OnPage("MainMenu"); }, 300));
    host.Step(2);
    EXPECT_EQ(coins->text(), "200");
}

} // namespace
} // namespace tessaly
