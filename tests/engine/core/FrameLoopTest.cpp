#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/core/World.h"
#include "engine/routine/Routine.h"
#include "engine/routine/Workers.h"

using namespace engine;

namespace {
std::vector<std::string> gEvents;

struct Recorder : Cloneable<Recorder, Behaviour> {
    std::string label;
    void Awake() override { gEvents.push_back(label + ".awake"); }
    void Start() override { gEvents.push_back(label + ".start"); }
    void Update() override { gEvents.push_back(label + ".update@" + std::to_string(Time::frameCount)); }
    void OnDestroy() override { gEvents.push_back(label + ".destroy"); }
};

Recorder* AddRecorder(Node* node, std::string label) {
    auto* r = node->AddComponent<Recorder>();
    r->label = std::move(label);
    return r;
}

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

TEST_F(FrameLoop, StepsRunInTheDocumentedOrder) {
    // worker continuation (3), Update (4), next-frame routine (5), end-of-frame routine (7)
    Node* node = Node::Create("recorder");
    AddRecorder(node, "b");
    host.Step();   // frame 1: awake, start, first update
    gEvents.clear();

    StartRoutine([]() -> Routine {
        co_await NextFrame{};
        gEvents.push_back("next-frame");
    }());
    StartRoutine([]() -> Routine {
        co_await EndOfFrame{};
        gEvents.push_back("end-of-frame");
    }());
    StartRoutine([]() -> Routine {
        int v = co_await OnWorker([] { return 7; });
        gEvents.push_back("worker " + std::to_string(v));
    }());
    host.Step();   // frame 2: the host lets the worker finish before it begins

    std::vector<std::string> expected{"worker 7", "b.update@2", "next-frame", "end-of-frame"};
    EXPECT_EQ(gEvents, expected);
}

TEST_F(FrameLoop, StartRunsBeforeTheFirstUpdateAndAwakeWaitsForActivation) {
    Node* node = Node::Create("n");
    node->SetActive(false);
    AddRecorder(node, "r");
    host.Step(2);
    EXPECT_TRUE(gEvents.empty());
    node->SetActive(true);
    host.Step();
    std::vector<std::string> expected{"r.awake", "r.start", "r.update@3"};
    EXPECT_EQ(gEvents, expected);
    node->SetActive(false);
    host.Step();
    EXPECT_EQ(gEvents.size(), 3u) << "no Update while inactive";
}

TEST_F(FrameLoop, DestroyTakesEffectAtTheEndOfTheFrame) {
    Node* parent = Node::Create("parent");
    Node* child = Node::Create("child", parent);
    AddRecorder(child, "c");
    host.Step();
    gEvents.clear();
    Node::Destroy(parent);
    EXPECT_EQ(Node::Find("child"), nullptr) << "a node marked for destruction is no longer found";
    host.Step();
    std::vector<std::string> expected{"c.update@2", "c.destroy"};
    EXPECT_EQ(gEvents, expected);
    EXPECT_TRUE(World::roots().empty());
}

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

// However long a worker takes, and however loaded the machine is, its result reaches the routine on
// the frame after the one that started it: a replay on the headless host sees the same frames.
TEST_F(FrameLoop, HeadlessFramesWaitForWorkersSoResultsArriveOnTheNextFrame) {
    std::vector<long long> resumedAt;
    for (int ms : {0, 30, 120}) {
        StartRoutine([](int ms, std::vector<long long>* at) -> Routine {
            long long started = Time::frameCount;
            int v = co_await OnWorker([ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return ms;
            });
            at->push_back(Time::frameCount - started);
            // A chained job is waited for too.
            co_await OnWorker([v] { std::this_thread::sleep_for(std::chrono::milliseconds(v / 2)); });
            at->push_back(Time::frameCount - started);
        }(ms, &resumedAt));
    }
    host.Step();
    EXPECT_EQ(resumedAt, (std::vector<long long>{1, 1, 1}));
    host.Step();
    EXPECT_EQ(resumedAt, (std::vector<long long>{1, 1, 1, 2, 2, 2}));
}

// Work on a thread of its own counts while its task lives.
TEST_F(FrameLoop, HeadlessFramesWaitForTasksOnThreadsOfTheirOwn) {
    std::atomic<bool> done{false};
    std::thread worker([&done, task = Workers::Task()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done.store(true);
    });
    EXPECT_EQ(Workers::busy(), 1);
    host.Step();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(Workers::busy(), 0);
    worker.join();
}

// Work started ahead of its need holds up no frame; whoever needs its result can wait for it.
TEST_F(FrameLoop, HeadlessFramesDoNotWaitForWorkStartedAhead) {
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> done{false};
    Workers::RunAhead([&] {
        std::lock_guard open(gate);
        done.store(true);
    });
    EXPECT_EQ(Workers::busy(), 0);
    EXPECT_EQ(Workers::busyAhead(), 1);
    host.Step(3);   // would block until the gate opens if frames waited for it
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(Workers::WaitUntilIdle(std::chrono::milliseconds(20), true));
    held.unlock();
    EXPECT_TRUE(Workers::WaitUntilIdle(std::chrono::milliseconds(10000), true));
    EXPECT_TRUE(done.load());
    EXPECT_EQ(Workers::busyAhead(), 0);
}

TEST_F(FrameLoop, TimeIsCappedAndCounted) {
    Engine::Frame(2.0);
    EXPECT_FLOAT_EQ(Time::deltaTime, Time::maximumDeltaTime);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup, 2.0);
    EXPECT_EQ(Time::frameCount, 1);
}
