#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "IgnoreLeaks.h"
#include "engine/core/Application.h"
#include "engine/host/Engine.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/host/WindowHost.h"
#include "engine/ui/UiFactory.h"

namespace engine {
namespace {

// Needs a display (xvfb-run -a on a machine without one); skipped otherwise.
class WindowHostTest : public ::testing::Test {
protected:
    IgnoreLeaks ignoreLeaks;   // first: outlives the window
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        WindowHost::Options o;
        o.hidden = true;
        o.vsync = false;
        window = std::make_unique<WindowHost>(o);
        if (!window->ok()) GTEST_SKIP() << "no window: " << SDL_GetError();
    }
    void TearDown() override {
        window.reset();
        Engine::Reset();
    }
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    SDL_Event Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = 0;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = SDL_GetWindowID(window->window());
        return e;
    }
    std::unique_ptr<WindowHost> window;
};

// The window opens inside the display's usable area (no top bar above the screen's edge) and
// keeps the canvas's 9:16 shape.
TEST_F(WindowHostTest, TheWindowOpensInsideTheDisplaysUsableAreaInPortrait) {
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window->window()), &usable), 0) << SDL_GetError();
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->window(), &x, &y);
    SDL_GetWindowSize(window->window(), &w, &h);
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window->window(), &top, &left, &bottom, &right);   // 0 without a window manager
    EXPECT_GE(y - top, usable.y) << "display " << usable.w << "x" << usable.h;
    EXPECT_GE(x - left, usable.x);
    EXPECT_LE(y + h + bottom, usable.y + usable.h);
    EXPECT_LE(x + w + right, usable.x + usable.w);
    EXPECT_NEAR(static_cast<double>(w) / h, 540.0 / 960.0, 0.01) << w << "x" << h;
}

TEST(WindowPlacementTest, AWindowFitsTheUsableAreaUnderItsTitleBarAndKeepsItsShape) {
    using P = WindowHost::Placement;
    struct Case {
        const char* name;
        P area;
        P expected;
    };
    const Case cases[] = {
        {"room to spare", {0, 0, 1920, 1080}, {690, 84, 540, 960}},
        {"a 1280x800 laptop", {0, 0, 1280, 800}, {428, 48, 423, 752}},
        {"a panel on top", {0, 32, 1280, 768}, {437, 80, 405, 720}},
        {"a second display to the right", {1920, 0, 1280, 1024}, {2290, 56, 540, 960}},
        {"narrower than the window", {0, 0, 400, 2000}, {0, 668, 400, 711}},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowHost::FitInside(c.area, 540, 960, 48), c.expected) << c.name;
}

TEST_F(WindowHostTest, TheMouseIsFingerZeroInCanvasUnits) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window->window(), &w, &h);
    Push(Mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 4));
    window->RunOneFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    const Touch& t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 0);
    EXPECT_EQ(t.phase, TouchPhase::Began);
    EXPECT_NEAR(t.position.x, 540, 3);
    EXPECT_NEAR(t.position.y, 1920 * 0.75f, 3);   // a quarter down the window, y up
    Push(Mouse(SDL_MOUSEBUTTONUP, w / 2, h / 4));
    window->RunOneFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

// A window whose caller paces the frames (a browser's page) takes a press that came between two
// frames at once, in a frame that draws nothing; the next frame draws. A window that paces itself
// leaves input to its own frames.
TEST_F(WindowHostTest, APressBetweenTheCallersFramesIsTakenAtOnceWithoutDrawing) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window->window(), &w, &h);
    Push(Mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 4));
    window->RunInputFrame();
    EXPECT_EQ(Input::touchCount(), 0) << "a window that paces itself takes input in its own frames";
    window->RunOneFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    Push(Mouse(SDL_MOUSEBUTTONUP, w / 2, h / 4));
    window->RunOneFrame();

    window.reset();
    WindowHost::Options o;
    o.hidden = true;
    o.vsync = false;
    o.pacedByCaller = true;
    window = std::make_unique<WindowHost>(o);
    ASSERT_TRUE(window->ok());
    ui::MakeStretched("back", nullptr);
    window->RunOneFrame();
    // The new window may have been fitted to another size than the first one.
    SDL_GetWindowSize(window->window(), &w, &h);
    const auto drawn = window->renderer()->framesDrawn();
    Push(Mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 4));
    window->RunInputFrame();
    ASSERT_EQ(Input::touchCount(), 1) << "the press is this frame's";
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_NEAR(Input::GetTouch(0).position.y, 1920 * 0.75f, 3);
    EXPECT_EQ(window->renderer()->framesDrawn(), drawn) << "a frame for input draws nothing";
    window->RunOneFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary) << "the next frame goes on from the press";
}

TEST_F(WindowHostTest, EscapeIsTheBackKeyAndClosingQuits) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    Push(key);
    window->RunOneFrame();
    EXPECT_TRUE(Input::backPressed());
    window->RunOneFrame();
    EXPECT_FALSE(Input::backPressed());
    key.key.keysym.sym = SDLK_AC_BACK;
    Push(key);
    window->RunOneFrame();
    EXPECT_TRUE(Input::backPressed());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    EXPECT_EQ(window->Run(100), 1);
    EXPECT_TRUE(Application::quitRequested());
}

// Keys reach the input system by their SDL name, without the keyboard's auto-repeat; Escape stays
// the back key and is no key of its own. A recorder is told of each event the window hands on,
// the wheel's turns among them.
TEST_F(WindowHostTest, KeysGoByNameWithoutRepeatsAndAreRecorded) {
    std::vector<InputEvent> told;
    window->SetRecorder([&](const InputEvent& e) { told.push_back(e); });
    auto key = [](Uint32 type, SDL_Keycode sym, bool repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    };
    Push(key(SDL_KEYDOWN, SDLK_d, false));
    Push(key(SDL_KEYDOWN, SDLK_d, true));
    Push(key(SDL_KEYDOWN, SDLK_SPACE, false));
    window->RunOneFrame();
    ASSERT_EQ(Input::keyChanges().size(), 2u);
    EXPECT_EQ(Input::keyChanges()[0].key, "D");
    EXPECT_EQ(Input::keyChanges()[1].key, "Space");
    EXPECT_TRUE(Input::keyHeld("D"));
    Push(key(SDL_KEYDOWN, SDLK_d, true));
    Push(key(SDL_KEYUP, SDLK_d, false));
    Push(key(SDL_KEYDOWN, SDLK_ESCAPE, false));
    Push(key(SDL_KEYUP, SDLK_ESCAPE, false));
    window->RunOneFrame();
    ASSERT_EQ(Input::keyChanges().size(), 1u);
    EXPECT_FALSE(Input::keyChanges()[0].down);
    EXPECT_FALSE(Input::keyHeld("D"));
    EXPECT_TRUE(Input::backPressed());
    // The wheel too: what the window hands on is what the recorder is told.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(wheel);
    window->RunOneFrame();
    EXPECT_EQ(Input::wheel().delta, (Vec2{0, -2}));
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[0].kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(told[0].key, "D");
    EXPECT_EQ(told[1].key, "Space");
    EXPECT_EQ(told[2].kind, InputEvent::Kind::KeyUp);
    EXPECT_EQ(told[3].kind, InputEvent::Kind::Back);
    EXPECT_EQ(told[4].kind, InputEvent::Kind::Wheel);
    EXPECT_EQ(told[4].notches, (Vec2{0, -2}));
    EXPECT_EQ(told[4].position, Input::wheel().position);
}

TEST_F(WindowHostTest, TheWindowShowsTheCanvas) {
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, {1, 0, 0, 1});
    window->RunOneFrame();
    ASSERT_EQ(Renderer::current(), window->renderer());
    window->renderer()->RenderFrame();
    auto img = window->renderer()->ReadPixels();
    ASSERT_TRUE(img);
    const unsigned char* mid = &img->rgba[(static_cast<size_t>(img->height / 2) * img->width + img->width / 2) * 4];
    EXPECT_EQ(mid[0], 255);
    EXPECT_EQ(mid[1], 0);
}

} // namespace
} // namespace engine
