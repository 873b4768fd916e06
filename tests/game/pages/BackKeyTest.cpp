#include <gtest/gtest.h>

#include <string>

#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "game/pages/GamePages.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/ShellFixture.h"
#include "game/shell/ShellSteps.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

using namespace tessaly;

namespace {

class BackKeyTest : public ShellFixture {
protected:
    void SetUp() override {
        LocalizationManager::LoadLocalizedText("EN");
        SharedData::IsActivePauseMenu = false;
        ShellFixture::SetUp();
        GamePages::RegisterBackKeys();
    }
    void TearDown() override {
        ShellSteps::topBarTakesBack = nullptr;
        SharedData::IsActivePauseMenu = false;
        SharedResources::CURRENT_PAGE = "";
        Config::FRAGMENT_CURRENT = "";
        ShellFixture::TearDown();
    }
    // The player is on `page` (its scene loaded), with nothing left fading.
    void On(const std::string& page) {
        SharedResources::CURRENT_PAGE = page;
        Config::FRAGMENT_CURRENT = page;
        Settle();
    }
    void Back() {
        host.PressBack();
        host.Step();
    }
    std::string Scene() { return engine::SceneManager::ActiveSceneName(); }
};

} // namespace

TEST_F(BackKeyTest, EveryRowOfThePageTable) {
    struct Case {
        std::string page;
        bool pauseMenu;
        std::string pageAfter;
        bool quits;
        bool asks;   // the quit question opens
    };
    const Case cases[] = {
        {"SplashScreen", false, "SplashScreen", true, false},
        {"ResultPage", false, "MainMenu", false, false},
        {"WaitingScene", false, "MainMenu", false, false},
        {"SettingsPage", false, "MainMenu", false, false},
        {"MainMenu", false, "MainMenu", false, true},
        {"GameScene", false, "GameScene", false, false},
        {"GameScene", true, "ResultPage", false, false},
        {"", false, "", false, false},
        {"TestScene", false, "TestScene", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + (c.pauseMenu ? " with the loss panel" : ""));
        engine::Engine::Reset();
        engine::Input::AddSource(&host);   // the reset forgot every input source
        ShellFixture::SetUp();
        SharedResources::CURRENT_PAGE = c.page;
        SharedData::IsActivePauseMenu = c.pauseMenu;
        auto* tab = SharedResources::Audio::TabButtonSound;
        Back();
        EXPECT_TRUE(tab->isPlaying());
        EXPECT_EQ(SharedResources::CURRENT_PAGE, c.pageAfter);
        EXPECT_EQ(engine::Application::quitRequested(), c.quits);
        EXPECT_EQ(SharedResources::yesOrNoDialog->IsShowing(), c.asks);
        EXPECT_FALSE(SharedData::IsActivePauseMenu);
        SharedResources::yesOrNoDialog->Dismiss();
    }
}

TEST_F(BackKeyTest, DialogsTakeTheKeyInTheirOrderBeforeAnyPage) {
    On("MainMenu");
    auto& question = *SharedResources::yesOrNoDialog;
    auto& busy = *SharedResources::waitingDialog;
    auto& message = *SharedResources::messageDialog;
    question.Show(nullptr, [] { FAIL() << "the back key runs no cancel action"; }, "Sure?");
    busy.Show();
    message.Show();
    message.SetCancelable(false);
    Back();
    EXPECT_FALSE(question.IsShowing());
    EXPECT_TRUE(busy.IsShowing());
    Back();
    EXPECT_FALSE(busy.IsShowing());
    // A non-cancelable message takes the key and stays; the page does nothing with it.
    for (int i = 0; i < 3; ++i) Back();
    EXPECT_TRUE(message.IsShowing());
    EXPECT_FALSE(question.IsShowing());
    EXPECT_FALSE(engine::Application::quitRequested());
    message.SetCancelable(true);
    Back();
    EXPECT_FALSE(message.IsShowing());
    Back();   // now the page: the quit question
    EXPECT_TRUE(question.IsShowing());
}

TEST_F(BackKeyTest, TheTopBarTakesTheKeyAfterTheDialogsAndEndsTheFramesWork) {
    On("WaitingScene");
    int asked = 0;
    ShellSteps::topBarTakesBack = [&] {
        ++asked;
        return true;
    };
    SharedResources::messageDialog->Show();
    Back();
    EXPECT_EQ(asked, 0);   // the dialog took it
    Back();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, "WaitingScene");   // the page row did not run
    // This frame's scene check did not run: a page requested now loads only in a later frame.
    Config::FRAGMENT_CURRENT = "MainMenu";
    host.PressBack();
    host.Step();
    EXPECT_NE(SharedResources::sharedResources->lastVisiblePage(), "MainMenu");
    host.Step();
    EXPECT_EQ(SharedResources::sharedResources->lastVisiblePage(), "MainMenu");

    ShellSteps::topBarTakesBack = [&] {
        ++asked;
        return false;   // no store or level dialog showing
    };
    Back();
    EXPECT_EQ(SharedResources::CURRENT_PAGE, "MainMenu");
}
