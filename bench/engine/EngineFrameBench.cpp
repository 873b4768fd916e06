// The cost of one frame of the engine with 1,000 nodes (a tenth of them with a behaviour that moves
// its node) and 100 live routines, on the headless host. Prints `bench engine.frame_us <mean> us`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/routine/Time.h"
#include "engine/routine/Routine.h"

using namespace engine;

namespace {
struct Mover : Cloneable<Mover, Behaviour> {
    void Update() override {
        node()->rect.anchoredPosition.y -= 300 * Time::deltaTime;
        if (node()->rect.anchoredPosition.y < -960) node()->rect.anchoredPosition.y += 1920;
    }
};

Routine Blink(Node* node) {
    for (;;) {
        node->SetActive(!node->activeSelf());
        co_await NextFrame{};
        co_await RealMs{16};
    }
}
} // namespace

int main() {
    HeadlessHost host(60);
    Node* root = Node::Create("root");
    root->rect.Stretch();
    std::vector<Node*> rows;
    for (int r = 0; r < 100; ++r) {
        Node* row = Node::Create("row", root);
        row->rect.anchoredPosition = {0, static_cast<float>(r * 19)};
        row->AddComponent<Mover>();
        for (int c = 0; c < 9; ++c) Node::Create("cell", row)->rect.anchoredPosition = {c * 100.0f, 0};
        rows.push_back(row);
    }
    for (int i = 0; i < 100; ++i) StartRoutine(Blink(rows[i]->GetChild(i % 9)), rows[i]);

    host.Step(60);   // warm up
    constexpr int frames = 3000;
    std::vector<double> us;
    us.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        host.Step();
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    double sum = 0;
    for (double v : us) sum += v;
    std::sort(us.begin(), us.end());
    std::printf("bench engine.frame_us %.2f us\n", sum / frames);
    std::printf("bench engine.frame_us_p99 %.2f us\n", us[static_cast<size_t>(frames * 0.99)]);
    if (Routines::count() != 100) {
        std::fprintf(stderr, "expected 100 live routines, found %d\n", Routines::count());
        return 1;
    }
    Engine::Reset();
    return 0;
}
