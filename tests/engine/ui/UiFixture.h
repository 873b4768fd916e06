#pragma once
#include <gtest/gtest.h>

#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiFactory.h"

namespace engine::test {

// A headless frame loop with the event system installed; every test builds its own tree.
class UiTest : public ::testing::Test {
protected:
    UiTest() : host(60) {}
    ~UiTest() override {
        EventSystem::Reset();
        Engine::Reset();
    }

    // A finger path: down at `from`, `steps` moves to `to` (one per frame), then up there.
    void Swipe(Vec2 from, Vec2 to, int steps, int finger = 0) {
        host.Touch(finger, from, TouchPhase::Began);
        host.Step();
        for (int i = 1; i <= steps; ++i) {
            host.Touch(finger, from + (to - from) * (static_cast<float>(i) / steps), TouchPhase::Moved);
            host.Step();
        }
        host.Touch(finger, to, TouchPhase::Ended);
        host.Step();
    }

    HeadlessHost host;
};

} // namespace engine::test
