// Routines and the clocks on the frame loop of the headless host.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/routine/Routine.h"
#include "engine/routine/Time.h"

using namespace engine;

namespace {
std::vector<std::string> gEvents;

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override { gEvents.clear(); }
    void TearDown() override { Engine::Reset(); }
    HeadlessHost host{60};
};

Routine Ticker(std::string name, int frames) {
    for (int i = 0; i < frames; ++i) {
        gEvents.push_back(name + "@" + std::to_string(Time::frameCount));
        co_await NextFrame{};
    }
}
} // namespace

TEST_F(FrameLoop, FirstStepOfARoutineRunsAtOnce) {
    StartRoutine(Ticker("t", 3));
    EXPECT_EQ(gEvents, std::vector<std::string>{"t@0"});
    host.Step(3);
    std::vector<std::string> expected{"t@0", "t@1", "t@2"};
    EXPECT_EQ(gEvents, expected);
    EXPECT_EQ(Routines::count(), 0);
}

TEST_F(FrameLoop, SecondsResumeOnTheFirstFramePastTheWait) {
    long long resumedAt = -1;
    host.Step(5);
    StartRoutine([](long long* out) -> Routine {
        co_await Seconds{3.5};
        *out = Time::frameCount;
    }(&resumedAt));
    host.Step(209);
    EXPECT_EQ(resumedAt, -1);
    host.Step();
    EXPECT_EQ(resumedAt, 5 + 210);
}

TEST_F(FrameLoop, SecondsFollowTheTimeScaleAndRealMsDoNot) {
    long long gameAt = -1, realAt = -1;
    Time::timeScale = 0.5f;
    StartRoutine([](long long* out) -> Routine {
        co_await Seconds{1};
        *out = Time::frameCount;
    }(&gameAt));
    StartRoutine([](long long* out) -> Routine {
        co_await RealMs{1000};
        *out = Time::frameCount;
    }(&realAt));
    host.Step(130);
    EXPECT_EQ(realAt, 60);
    EXPECT_EQ(gameAt, 120);
}

TEST_F(FrameLoop, DestroyingTheOwnerEndsItsRoutineMidWait) {
    Node* owner = Node::Create("owner");
    bool resumed = false;
    struct Flag {
        bool* destroyed;
        ~Flag() { *destroyed = true; }
    };
    bool localsDestroyed = false;
    StartRoutine([](bool* resumedOut, bool* destroyedOut) -> Routine {
        Flag flag{destroyedOut};
        co_await Seconds{1};
        *resumedOut = true;
    }(&resumed, &localsDestroyed), owner);
    host.Step(10);
    Node::Destroy(owner);
    host.Step(100);
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(localsDestroyed) << "the routine's frame is freed with its owner";
    EXPECT_EQ(Routines::count(), 0);
}

TEST_F(FrameLoop, AGlobalRoutineSurvivesASceneLoadAndAnOwnedOneDoesNot) {
    SceneManager::Register("a", [] { Node::Create("a-root"); });
    SceneManager::Register("b", [] { Node::Create("b-root"); });
    SceneManager::Load("a");
    int global = 0, owned = 0;
    StartRoutine([](int* n) -> Routine { for (;;) { ++*n; co_await NextFrame{}; } }(&global));
    StartRoutine([](int* n) -> Routine { for (;;) { ++*n; co_await NextFrame{}; } }(&owned), Node::Find("a-root"));
    host.Step(2);
    SceneManager::Load("b");
    int ownedBefore = owned;
    host.Step(3);
    EXPECT_EQ(global, 1 + 2 + 3);
    EXPECT_EQ(owned, ownedBefore);
}

TEST_F(FrameLoop, AnExceptionEndsOnlyThatRoutine) {
    int survivor = 0;
    StartRoutine([]() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }());
    StartRoutine([](int* n) -> Routine { for (int i = 0; i < 5; ++i) { ++*n; co_await NextFrame{}; } }(&survivor));
    host.Step(5);
    EXPECT_EQ(survivor, 5);
    EXPECT_EQ(Routines::count(), 0);
}

TEST_F(FrameLoop, AwaitingAChildRoutineWaitsForItsEnd) {
    StartRoutine([]() -> Routine {
        gEvents.push_back("parent begins");
        co_await Ticker("child", 2);
        gEvents.push_back("parent ends@" + std::to_string(Time::frameCount));
        co_await []() -> Routine { gEvents.push_back("instant child"); co_return; }();
        gEvents.push_back("after instant child");
    }());
    host.Step(3);
    std::vector<std::string> expected{"parent begins", "child@0", "child@1", "parent ends@2",
                                      "instant child", "after instant child"};
    EXPECT_EQ(gEvents, expected);
}

TEST_F(FrameLoop, AStoppedRoutineNeverResumes) {
    int n = 0;
    RoutineHandle h = StartRoutine([](int* c) -> Routine { for (;;) { ++*c; co_await NextFrame{}; } }(&n));
    host.Step(2);
    EXPECT_TRUE(h.IsRunning());
    h.Stop();
    host.Step(2);
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(FrameLoop, WorkerResultArrivesOnTheMainThreadEvenWhenTheOwnerIsGone) {
    Node* owner = Node::Create("owner");
    bool resumed = false;
    std::thread::id resumedOn;
    StartRoutine([](bool* r, std::thread::id* on) -> Routine {
        auto v = co_await OnWorker([] { return std::string("done"); });
        *r = (v == "done");
        *on = std::this_thread::get_id();
    }(&resumed, &resumedOn));
    host.Step();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());

    // An owned routine whose node dies while the worker runs is simply dropped. The worker is held
    // until the node is gone; the frame that destroys it runs without the host's wait.
    auto gate = std::make_shared<std::latch>(1);
    bool ownedResumed = false;
    StartRoutine([](bool* r, std::shared_ptr<std::latch> gate) -> Routine {
        // A named awaiter: GCC 12 mishandles the lifetime of a temporary one holding a capture.
        auto held = OnWorker([gate] { gate->wait(); });
        co_await held;
        *r = true;
    }(&ownedResumed, gate), owner);
    Node::Destroy(owner);
    Engine::Frame(host.frameSeconds());
    gate->count_down();
    host.Step(2);
    EXPECT_FALSE(ownedResumed);
}

TEST_F(FrameLoop, TimeIsCappedAndCounted) {
    Engine::Frame(2.0);
    EXPECT_FLOAT_EQ(Time::deltaTime, Time::maximumDeltaTime);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup, 2.0);
    EXPECT_EQ(Time::frameCount, 1);
}
