#include <gtest/gtest.h>

#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/input/Input.h"

using namespace engine;

namespace {
class InputTest : public ::testing::Test {
protected:
    void TearDown() override { Engine::Reset(); }
    HeadlessHost host{60};
};

std::vector<TouchPhase> Phases() {
    std::vector<TouchPhase> out;
    for (auto& t : Input::touches()) out.push_back(t.phase);
    return out;
}
} // namespace

TEST_F(InputTest, AHeldFingerGoesThroughEveryPhase) {
    host.Touch(3, {100, 100}, TouchPhase::Began);
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Began});
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Stationary});
    host.Touch(3, {110, 90}, TouchPhase::Moved);
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Moved});
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{10, -10}));
    host.Touch(3, {110, 90}, TouchPhase::Ended);
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Ended});
    host.Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, ATapWithinOneFrameIsNotLost) {
    Input::PointerDown(0, {5, 5});
    Input::PointerUp(0, {5, 5});
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Began});
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Ended});
}

TEST_F(InputTest, FingersAreIndependentAndBackIsOneFrame) {
    host.Touch(0, {1, 1}, TouchPhase::Began);
    host.Touch(1, {2, 2}, TouchPhase::Began);
    host.PressBack();
    host.Step();
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_TRUE(Input::backPressed());
    host.Touch(1, {2, 2}, TouchPhase::Canceled);
    host.Step();
    EXPECT_FALSE(Input::backPressed());
    EXPECT_EQ(Phases(), (std::vector{TouchPhase::Stationary, TouchPhase::Canceled}));
}

namespace {
// Writes down what it is told, and turns key "T" into a touch at once, as the game's lanes do.
struct KeyLog : KeyListener {
    std::vector<std::pair<std::string, bool>> told;
    void OnKey(const std::string& key, bool down) override {
        told.emplace_back(key, down);
        if (key == "T") down ? Input::PointerDown(7, {1, 2}) : Input::PointerUp(7, {1, 2});
    }
};

std::vector<std::pair<std::string, bool>> Changes() {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& c : Input::keyChanges()) out.emplace_back(c.key, c.down);
    return out;
}
} // namespace

// Auto-repeat, a second down of a held key and an up of a key not held change nothing: only real
// presses and releases reach the frame and the listeners.
TEST_F(InputTest, KeysGoDownOnceAndRepeatsAreIgnored) {
    using Changes_t = std::vector<std::pair<std::string, bool>>;
    KeyLog log;
    Input::AddKeyListener(&log);
    host.Key("D", true);
    host.Key("D", true, true);   // the keyboard repeating it
    host.Key("F", false);        // never went down
    host.Step();
    EXPECT_EQ(Changes(), (Changes_t{{"D", true}}));
    EXPECT_TRUE(Input::keyHeld("D"));
    host.Key("D", true);   // still held: no second press
    host.Key("D", true, true);
    host.Step();
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(Input::keyHeld("D"));
    // Down and up within one frame: both, in order; the key is not held afterwards.
    host.Key("D", false);
    host.Key("J", true);
    host.Key("J", false);
    host.Step();
    EXPECT_EQ(Changes(), (Changes_t{{"D", false}, {"J", true}, {"J", false}}));
    EXPECT_FALSE(Input::keyHeld("D"));
    EXPECT_FALSE(Input::keyHeld("J"));
    host.Step();
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(log.told, (Changes_t{{"D", true}, {"D", false}, {"J", true}, {"J", false}}));
}

TEST_F(InputTest, AKeyListenerCanTouchInTheFrameOfThePress) {
    KeyLog log;
    Input::AddKeyListener(&log);
    host.Key("T", true);
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Began});
    host.Key("T", false);
    host.Step();
    EXPECT_EQ(Phases(), std::vector{TouchPhase::Ended});
    Input::RemoveKeyListener(&log);
    host.Key("T", true);
    host.Step();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(log.told.size(), 2u);
}
