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
