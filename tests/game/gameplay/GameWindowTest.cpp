// The game scene in a real window: the mouse reaches the start button through the window host.
// Needs a display (xvfb-run -a on a machine without one); skipped otherwise.
#include <SDL.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "IgnoreLeaks.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/routine/Time.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Renderer.h"
#include "engine/host/WindowHost.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "game/pages/GamePages.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameTrace.h"
#include "game/gameplay/InputRecorder.h"
#include "game/gameplay/InputScript.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/SharedState.h"
#include "game/state/TempProfile.h"

using namespace tessaly;

namespace {

class GameWindowTest : public ::testing::Test {
protected:
    IgnoreLeaks ignoreLeaks;   // first: outlives the window
    TempProfile profile;
    std::unique_ptr<engine::WindowHost> window;

    bool fixedStep = false;

    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        engine::WindowHost::Options o;
        o.hidden = true;
        o.vsync = false;
        o.fixedStep = fixedStep;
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

    // Opens "GameScene" through the shell and waits until it has faded in; null when it does not.
    GamePage* OpenGamePage() {
        window->RunOneFrame();
        SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
        if (!FramesUntil([] { return GamePage::Current() && engine::SceneManager::ActiveSceneName() == "GameScene"; }, 300))
            return nullptr;
        if (!FramesUntil([] { return !SharedResources::sharedResources->sceneFaderCanvas->activeInHierarchy(); }, 120))
            return nullptr;
        return GamePage::Current();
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

// Twelve tiles walking the lanes every 400 ms, no hard chart, eight seconds of silence: the shell
// is built and the song's source holds the clip.
// With `gap`, only the first six come every 400 ms and the rest after a long pause.
engine::AudioSource* SetUpSong(bool gap = false) {
    nlohmann::json chart = nlohmann::json::array();
    for (int i = 0; i < 12; ++i)
        chart.push_back({{"time", 1000 + i * 400 + (gap && i >= 6 ? 6000 : 0)}, {"elapsed", 0}, {"column", i % 4}});
    test::SetChosenSong({.easy = chart.dump(), .hard = "", .delay = 1500, .timeToArrive = 800, .count = 11,
                         .delayB = 0, .timeToArriveB = 0, .countB = 0});
    engine::Node* shell = ShellScenes::BuildShell();
    auto* song = shell->GetComponent<engine::AudioSource>();
    song->SetClip(engine::AudioClip::FromPcm(std::vector<float>(48000 * 8 * 2, 0.0f), 48000, 2, "song"));
    return song;
}

TEST_F(GameWindowTest, ClickingTheStartButtonStartsTheSong) {
    auto* song = SetUpSong();
    GamePage* page = OpenGamePage();
    ASSERT_NE(page, nullptr);
    window->RunOneFrame();
    EXPECT_TRUE(page->view().startGame->node()->activeInHierarchy());
    EXPECT_FALSE(song->isPlaying());
    EXPECT_TRUE(page->tiles().empty());

    const engine::Vec2 start = page->view().startGame->node()->rect.WorldRect().Center();
    SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, start), up = Mouse(SDL_MOUSEBUTTONUP, start);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    window->RunOneFrame();
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    window->RunOneFrame();
    EXPECT_FALSE(page->view().startGame->node()->activeInHierarchy());
    EXPECT_TRUE(song->isPlaying());
    // The song's clock runs and the first tile falls.
    ASSERT_TRUE(FramesUntil([&] { return !page->tiles().empty(); }, 120));
    EXPECT_GT(song->time(), 0.19f);
    EXPECT_EQ(page->tiles()[0]->column, 0);
    // Every wrong-tap button is armed by the start.
    for (auto* red : page->view().redButton) EXPECT_EQ(red->onClick.listenerCount(), 1);
}

std::vector<std::string> gTrace;
void Collect(const std::string& line) { gTrace.push_back(line); }

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key, bool repeat, SDL_Window* window) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.windowID = SDL_GetWindowID(window);
    return e;
}

// The window on the headless clock, recording what the player does.
class RecordedWindowTest : public GameWindowTest {
protected:
    RecordedWindowTest() { fixedStep = true; }
    // Nothing left of a session: no scenes, hooks, sources or sound device.
    static void StartAfresh() {
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        engine::AudioDevice::Close();
        SharedResources::CURRENT_PAGE.clear();
        SharedData::IsActivePauseMenu = false;   // the first session ends on the loss panel
        engine::AudioDevice::OpenVirtual(true);
        GamePages::RegisterAll();
    }
};

// A player's session in the window: the start button clicked with the mouse, each tile's lane key
// pressed as the tile comes down (the keyboard repeating one of them), the back key, and in the
// pause after six tiles a key on an empty lane that loses the run. Its recording replays on the
// headless host to the same trace, byte for byte.
TEST_F(RecordedWindowTest, ARecordedSessionReplaysHeadlessToTheSameTrace) {
    // A replay runs in a process of its own; here both sessions share one, so what a process makes
    // once (the synthesized sound cues, the fonts) is made before either starts.
    window.reset();
    {
        engine::HeadlessHost warm(60);
        SetUpSong(true);
        warm.Step();
        SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
        ASSERT_TRUE(warm.StepUntil([] { return GamePage::Current() != nullptr; }, 300));
        warm.Step(60);
    }
    StartAfresh();
    engine::WindowHost::Options options;
    options.hidden = true;
    options.vsync = false;
    options.fixedStep = true;
    window = std::make_unique<engine::WindowHost>(options);
    ASSERT_TRUE(window->ok());

    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
        ("keys-session-" + std::to_string(::getpid()) + ".jsonl");   // suites of two checkouts share the folder
    std::string error;
    auto recorder = InputRecorder::Open(file, 60, error);
    ASSERT_TRUE(recorder) << error;
    window->SetRecorder([&](const engine::InputEvent& e) { recorder->Record(e); });
    gTrace.clear();
    GameTrace::SetListener(Collect);

    SetUpSong(true);
    GamePage* page = OpenGamePage();
    ASSERT_NE(page, nullptr);
    const engine::Vec2 start = page->view().startGame->node()->rect.WorldRect().Center();
    SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, start), up = Mouse(SDL_MOUSEBUTTONUP, start);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    window->RunOneFrame();
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    window->RunOneFrame();

    const SDL_Keycode keys[] = {SDLK_d, SDLK_f, SDLK_j, SDLK_k};
    int pressed = 0;
    for (int frame = 0; frame < 600 && pressed < 6; ++frame) {
        for (const auto& tile : page->tiles()) {
            if (tile->clicked || tile->go->rect.WorldRect().min.y > 600) continue;
            SDL_Event press = KeyEvent(SDL_KEYDOWN, keys[tile->column], false, window->window());
            SDL_Event again = KeyEvent(SDL_KEYDOWN, keys[tile->column], true, window->window());
            SDL_Event release = KeyEvent(SDL_KEYUP, keys[tile->column], false, window->window());
            SDL_PushEvent(&press);
            window->RunOneFrame();
            if (pressed == 2) {
                SDL_PushEvent(&again);
                window->RunOneFrame();
            }
            SDL_PushEvent(&release);
            ++pressed;
            break;
        }
        window->RunOneFrame();
    }
    ASSERT_EQ(page->count(), 6);
    SDL_Event back = KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE, false, window->window());
    SDL_PushEvent(&back);
    window->RunOneFrame();
    // In the pause every lane is empty: J is a wrong tap, and the run is lost after the blink.
    ASSERT_TRUE(FramesUntil([&] { return page->tiles().empty(); }, 200));
    SDL_Event wrong = KeyEvent(SDL_KEYDOWN, SDLK_j, false, window->window());
    SDL_Event wrongUp = KeyEvent(SDL_KEYUP, SDLK_j, false, window->window());
    SDL_PushEvent(&wrong);
    window->RunOneFrame();
    SDL_PushEvent(&wrongUp);
    ASSERT_TRUE(FramesUntil([&] { return page->lost(); }, 200));
    for (int f = 0; f < 90; ++f) window->RunOneFrame();
    const long long frames = engine::Time::frameCount;
    recorder->Close();
    const std::vector<std::string> recordedTrace = gTrace;

    // The replay, from a clean start, on the headless host.
    window->SetRecorder(nullptr);
    window.reset();
    GameTrace::SetListener(nullptr);
    StartAfresh();
    gTrace.clear();
    GameTrace::SetListener(Collect);
    {
        engine::HeadlessHost host(60);
        auto script = InputScript::LoadForRun(file, 60, error);
        ASSERT_TRUE(script) << error;
        EXPECT_EQ(script->endFrame(), frames);
        SetUpSong(true);
        host.Step();
        SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
        ASSERT_TRUE(host.StepUntil([] { return engine::Application::quitRequested(); }, 2000));
        EXPECT_EQ(engine::Time::frameCount, frames);
    }
    GameTrace::SetListener(nullptr);

    auto joined = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        return text;
    };
    EXPECT_EQ(joined(gTrace), joined(recordedTrace));
    // What the session did is in it: six hits by key, then the wrong tap.
    const std::string trace = joined(recordedTrace);
    size_t hits = 0;
    for (size_t at = trace.find("\"event\":\"hit\""); at != std::string::npos; at = trace.find("\"event\":\"hit\"", at + 1))
        ++hits;
    EXPECT_EQ(hits, 6u) << trace;
    EXPECT_NE(trace.find("\"cause\":\"wrong_tap\""), std::string::npos) << trace;
    std::filesystem::remove(file);
}

} // namespace
