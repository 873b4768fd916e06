// The game scene in a real window: the mouse reaches the start button through the window host.
// Needs a display (xvfb-run -a on a machine without one); skipped otherwise.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "IgnoreLeaks.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/host/Engine.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Renderer.h"
#include "engine/host/WindowHost.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "game/pages/GamePages.h"
#include "game/gameplay/GamePage.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/TempProfile.h"

using namespace tessaly;

namespace {

class GameWindowTest : public ::testing::Test {
protected:
    IgnoreLeaks ignoreLeaks;   // first: outlives the window
    TempProfile profile;
    std::unique_ptr<engine::WindowHost> window;

    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        engine::WindowHost::Options o;
        o.hidden = true;
        o.vsync = false;
        window = std::make_unique<engine::WindowHost>(o);
        if (!window->ok()) GTEST_SKIP() << "no window: " << SDL_GetError();
        engine::AudioDevice::OpenVirtual(true);
        LocalizationManager::LoadLocalizedText("EN");
        GamePages::RegisterAll();
    }
    void TearDown() override {
        window.reset();
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        engine::AudioDevice::Close();
        SharedResources::CURRENT_PAGE.clear();
    }

    template <class Pred>
    bool FramesUntil(Pred done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            window->RunOneFrame();
        }
        return done();
    }

    // A canvas point in window coordinates, where the mouse reports it.
    SDL_Event Mouse(Uint32 type, engine::Vec2 canvas) {
        engine::Vec2 px = window->renderer()->scaler().ToPixels(canvas);
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(window->window(), &ww, &wh);
        SDL_GetRendererOutputSize(SDL_GetRenderer(window->window()), &ow, &oh);
        if (ow > 0 && oh > 0) px = {px.x * ww / ow, px.y * wh / oh};
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = 0;
        e.button.x = static_cast<int>(px.x);
        e.button.y = static_cast<int>(px.y);
        e.button.windowID = SDL_GetWindowID(window->window());
        return e;
    }
};

TEST_F(GameWindowTest, ClickingTheStartButtonStartsTheSong) {
    nlohmann::json chart = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) chart.push_back({{"time", 1000 + i * 400}, {"elapsed", 0}, {"column", i % 4}});
    SharedData::MusicNoteEasy = chart.dump();
    SharedData::MusicNoteHard.clear();
    SharedData::Delay = 1500;
    SharedData::TimeToArrive = 800;
    SharedData::CountButtonEasyLevel = 11;
    SharedData::DelayB = SharedData::TimeToArriveB = SharedData::CountButtonHardLevel = 0;
    engine::Node* shell = ShellScenes::BuildShell();
    auto* song = shell->GetComponent<engine::AudioSource>();
    song->SetClip(engine::AudioClip::FromPcm(std::vector<float>(48000 * 8 * 2, 0.0f), 48000, 2, "song"));
    window->RunOneFrame();
    SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
    ASSERT_TRUE(FramesUntil([] { return GamePage::Current() && engine::SceneManager::ActiveSceneName() == "GameScene"; },
                            300));
    ASSERT_TRUE(FramesUntil([] { return !SharedResources::sharedResources->sceneFaderCanvas->activeInHierarchy(); },
                            120));
    GamePage* page = GamePage::Current();
    window->RunOneFrame();
    EXPECT_TRUE(page->startGame->node()->activeInHierarchy());
    EXPECT_FALSE(song->isPlaying());
    EXPECT_TRUE(page->tiles().empty());

    const engine::Vec2 start = page->startGame->node()->rect.WorldRect().Center();
    SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, start), up = Mouse(SDL_MOUSEBUTTONUP, start);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    window->RunOneFrame();
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    window->RunOneFrame();
    EXPECT_FALSE(page->startGame->node()->activeInHierarchy());
    EXPECT_TRUE(song->isPlaying());
    // The song's clock runs and the first tile falls.
    ASSERT_TRUE(FramesUntil([&] { return !page->tiles().empty(); }, 120));
    EXPECT_GT(song->time(), 0.19f);
    EXPECT_EQ(page->tiles()[0]->column, 0);
    // Every wrong-tap button is armed by the start.
    for (auto* red : page->redButton) EXPECT_EQ(red->onClick.listenerCount(), 1);
}

} // namespace
