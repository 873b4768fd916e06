// Frame cost of drawing with the software renderer into a 540 x 960 target: the gallery scene,
// and 40 tiles moving down the lanes.
#include <chrono>
#include <cstdio>
#include <memory>

#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Gallery.h"
#include "engine/ui/Image.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UiFactory.h"

using namespace engine;

namespace {

// Mean milliseconds per frame (step + draw) over `frames`, after a warm-up that fills the caches.
template <class Step>
double Measure(Renderer& r, int frames, Step step) {
    for (int i = 0; i < 30; ++i) {
        step(i);
        r.RenderFrame();
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        step(i);
        r.RenderFrame();
    }
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / frames;
}

} // namespace

int main() {
    {
        HeadlessHost host(60);
        RegisterGalleryScene();
        SceneManager::Load("gallery");
        auto r = Renderer::CreateOffscreen(540, 960);
        if (!r) return 1;
        double ms = Measure(*r, 300, [&](int) { host.Step(); });
        std::printf("bench render.gallery_ms %.3f ms\n", ms);
        Engine::Reset();
    }
    {
        HeadlessHost host(60);
        auto r = Renderer::CreateOffscreen(540, 960);
        if (!r) return 1;
        Node* field = ui::MakeStretched("Field", nullptr);
        ui::AddImage(field, nullptr, Color::Rgb(0xF4F4F4));
        std::vector<Node*> tiles;
        for (int i = 0; i < 40; ++i) {
            Image* img = ui::MakeImage("Tile", field, "tile", Color::Rgb(0x111111), {0, 0}, {270, 480}, {0, 0});
            img->node()->rect.pivot = {0, 0};
            tiles.push_back(img->node());
        }
        double ms = Measure(*r, 600, [&](int frame) {
            for (int i = 0; i < 40; ++i) {
                float y = 1920 - static_cast<float>((frame * 12 + i * 97) % 2400);
                tiles[i]->rect.anchoredPosition = {static_cast<float>((i % 4) * 270), y};
            }
            host.Step();
        });
        std::printf("bench render.tiles40_ms %.3f ms\n", ms);
    }
    return 0;
}
