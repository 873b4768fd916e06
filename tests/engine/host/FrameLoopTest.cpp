#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/routine/Routine.h"
#include "engine/routine/Time.h"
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
