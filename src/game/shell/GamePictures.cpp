#include "game/shell/GamePictures.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Shapes.h"
#include "engine/render/Sprite.h"

namespace tessaly {
namespace {

using namespace engine::shapes;
using engine::Vec2;

// Letters drawn with strokes in a glyph box of width 0.3, height 0.4, left-top at (x, y).
Sdf LetterE(float x, float y, float s) {
    return Union(Union(Segment({x, y}, {x, y + 0.4f}, s), Segment({x, y}, {x + 0.24f, y}, s)),
                 Union(Segment({x, y + 0.2f}, {x + 0.2f, y + 0.2f}, s), Segment({x, y + 0.4f}, {x + 0.24f, y + 0.4f}, s)));
}
Sdf LetterN(float x, float y, float s) {
    return Union(Union(Segment({x, y}, {x, y + 0.4f}, s), Segment({x, y}, {x + 0.25f, y + 0.4f}, s)),
                 Segment({x + 0.25f, y}, {x + 0.25f, y + 0.4f}, s));
}
Sdf LetterF(float x, float y, float s) {
    return Union(Union(Segment({x, y}, {x, y + 0.4f}, s), Segment({x, y}, {x + 0.24f, y}, s)),
                 Segment({x, y + 0.2f}, {x + 0.19f, y + 0.2f}, s));
}
Sdf LetterA(float x, float y, float s) {
    return Union(Union(Segment({x, y + 0.4f}, {x + 0.14f, y}, s), Segment({x + 0.14f, y}, {x + 0.28f, y + 0.4f}, s)),
                 Segment({x + 0.06f, y + 0.26f}, {x + 0.22f, y + 0.26f}, s));
}

// The language toggle: a pill with a knob on one side and two letters on the other, in a box
// two units wide and one high.
void PaintToggle(Canvas& cv, bool fa) {
    Rgba track = fa ? Hex(0x2E9E5B) : Hex(0x3A6FD8);
    cv.Fill(Box({1, 0.5f}, {0.97f, 0.47f}, 0.47f), Hex(0x000000, 0.25f));
    cv.Fill(Box({1, 0.48f}, {0.95f, 0.44f}, 0.44f), track, 0.15f, -0.1f);
    float knobX = fa ? 1.5f : 0.5f;
    cv.Fill(Circle({knobX, 0.48f}, 0.36f), Hex(0xFFFFFF), 0, -0.08f);
    float s = 0.045f;
    float y = 0.28f;
    Sdf text = fa ? Union(LetterF(0.3f, y, s), LetterA(0.62f, y, s))
                  : Union(LetterE(1.16f, y, s), LetterN(1.48f, y, s));
    cv.Fill(text, Hex(0xFFFFFF));
}

void Add(std::string name, Vec2 size, std::function<void(Canvas&)> paint, bool centered = true) {
    engine::Sprite::Register(std::make_unique<engine::Sprite>(name, size, Painting(std::move(paint), centered)));
}

void PaintAll() {
    Add("star", {96, 96}, [](Canvas& cv) {
        cv.Fill(Inflate(Star({0.5f, 0.54f}, 0.44f, 0.19f), 0.02f), Hex(0xC98A00));
        cv.Fill(Star({0.5f, 0.54f}, 0.40f, 0.17f), Hex(0xFFD23F), 0.1f, -0.12f);
    });
    Add("crown", {96, 96}, [](Canvas& cv) {
        Sdf body = Polygon({{0.12f, 0.78f}, {0.12f, 0.34f}, {0.32f, 0.56f}, {0.5f, 0.26f},
                            {0.68f, 0.56f}, {0.88f, 0.34f}, {0.88f, 0.78f}});
        Sdf balls = Union(Union(Circle({0.12f, 0.3f}, 0.06f), Circle({0.5f, 0.2f}, 0.07f)), Circle({0.88f, 0.3f}, 0.06f));
        cv.Fill(Inflate(Union(body, balls), 0.025f), Hex(0xB87400));
        cv.Fill(Union(body, balls), Hex(0xFFC627), 0.1f, -0.15f);
        cv.Fill(Box({0.5f, 0.72f}, {0.38f, 0.05f}, 0.02f), Hex(0xE09A00));
        cv.Fill(Circle({0.5f, 0.56f}, 0.055f), Hex(0xE53950));
    });
    Add("coin", {96, 96}, [](Canvas& cv) {
        cv.Fill(Circle({0.5f, 0.5f}, 0.48f), Hex(0xC07A00));
        cv.Fill(Circle({0.5f, 0.48f}, 0.44f), Hex(0xFFC83D), 0.12f, -0.1f);
        cv.Fill(Ring({0.5f, 0.48f}, 0.33f, 0.05f), Hex(0xE29B00));
        cv.Fill(Star({0.5f, 0.49f}, 0.2f, 0.09f), Hex(0xFFF1B8));
    });
    Add("gem", {96, 96}, [](Canvas& cv) {
        std::vector<P> outline{{0.2f, 0.16f}, {0.8f, 0.16f}, {0.97f, 0.4f}, {0.5f, 0.92f}, {0.03f, 0.4f}};
        cv.Fill(Inflate(Polygon(outline), 0.015f), Hex(0x0E6E8C));
        cv.Fill(Polygon({{0.03f, 0.4f}, {0.97f, 0.4f}, {0.5f, 0.92f}}), Hex(0x1FB5E0));
        cv.Fill(Polygon({{0.3f, 0.4f}, {0.7f, 0.4f}, {0.5f, 0.92f}}), Hex(0x5FD8F7));
        cv.Fill(Polygon({{0.2f, 0.16f}, {0.8f, 0.16f}, {0.97f, 0.4f}, {0.03f, 0.4f}}), Hex(0x7FE6FF));
        cv.Fill(Polygon({{0.35f, 0.16f}, {0.65f, 0.16f}, {0.7f, 0.4f}, {0.3f, 0.4f}}), Hex(0xC9F6FF));
    });
    Add("lock", {96, 96}, [](Canvas& cv) {
        Sdf shackle = Subtract(Ring({0.5f, 0.4f}, 0.2f, 0.08f), Box({0.5f, 0.62f}, {0.3f, 0.2f}));
        cv.Fill(Union(shackle, Union(Segment({0.3f, 0.4f}, {0.3f, 0.5f}, 0.04f), Segment({0.7f, 0.4f}, {0.7f, 0.5f}, 0.04f))),
                Hex(0xB8C0CC));
        cv.Fill(Box({0.5f, 0.68f}, {0.32f, 0.24f}, 0.06f), Hex(0xF2B632), 0.1f, -0.12f);
        cv.Fill(Union(Circle({0.5f, 0.64f}, 0.06f), Box({0.5f, 0.74f}, {0.025f, 0.08f})), Hex(0x6B4A00));
    });
    // The game's mark: four lanes on a night badge, a dark tile falling into the tap line and
    // the ring of the tap that meets it.
    Add("logo", {256, 256}, [](Canvas& cv) {
        cv.Fill(Box({0.5f, 0.5f}, {0.47f, 0.47f}, 0.12f), Hex(0x1E2436), 0.06f, -0.08f);
        for (int lane = 0; lane < 4; ++lane) {
            const float x = 0.2f + 0.2f * lane;
            cv.Fill(Box({x, 0.5f}, {0.085f, 0.38f}, 0.03f), Hex(0xFFFFFF, 0.07f + 0.02f * lane));
        }
        cv.Fill(Box({0.5f, 0.74f}, {0.36f, 0.008f}), Hex(0x1FA99A, 0.8f));
        cv.Fill(Box({0.6f, 0.14f}, {0.07f, 0.04f}, 0.02f), Hex(0x3A7BD5, 0.35f));
        cv.Fill(Box({0.6f, 0.24f}, {0.07f, 0.04f}, 0.02f), Hex(0x3A7BD5, 0.6f));
        cv.Fill(Box({0.6f, 0.5f}, {0.075f, 0.17f}, 0.03f), Hex(0x3A7BD5), 0.15f, -0.1f);
        cv.Fill(Ring({0.6f, 0.74f}, 0.1f, 0.025f), Hex(0x1FA99A));
        cv.Fill(Box({0.2f, 0.36f}, {0.075f, 0.1f}, 0.03f), Hex(0xF2A93B));
    });
    Add("play", {96, 96}, [](Canvas& cv) {
        cv.Fill(Inflate(Polygon({{0.3f, 0.2f}, {0.8f, 0.5f}, {0.3f, 0.8f}}), 0.04f), Hex(0xFFFFFF));
    });
    Add("video_camera", {96, 96}, [](Canvas& cv) {
        cv.Fill(Subtract(Box({0.4f, 0.5f}, {0.3f, 0.2f}, 0.06f), Circle({0.28f, 0.44f}, 0.05f)), Hex(0xFFFFFF));
        cv.Fill(Inflate(Polygon({{0.72f, 0.5f}, {0.93f, 0.33f}, {0.93f, 0.67f}}), 0.02f), Hex(0xFFFFFF));
    });
    Add("close", {64, 64}, [](Canvas& cv) {
        cv.Fill(Circle({0.5f, 0.5f}, 0.47f), Hex(0xE5484D));
        cv.Fill(Union(Segment({0.32f, 0.32f}, {0.68f, 0.68f}, 0.06f), Segment({0.68f, 0.32f}, {0.32f, 0.68f}, 0.06f)),
                Hex(0xFFFFFF));
    });
    // The settings entry: a cog of eight square teeth around a hole.
    Add("gear", {96, 96}, [](Canvas& cv) {
        Sdf cog = Circle({0.5f, 0.5f}, 0.31f);
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * 3.14159265f / 4.0f;
            const P along{std::cos(a), std::sin(a)};
            const P across{-along.y, along.x};
            auto at = [&](float r, float w) {
                return P{0.5f + along.x * r + across.x * w, 0.5f + along.y * r + across.y * w};
            };
            cog = Union(cog, Polygon({at(0.25f, -0.085f), at(0.45f, -0.06f), at(0.45f, 0.06f), at(0.25f, 0.085f)}));
        }
        cv.Fill(Subtract(cog, Circle({0.5f, 0.5f}, 0.14f)), Hex(0xFFFFFF));
    });
    // Back: an arrow pointing left.
    Add("back", {96, 96}, [](Canvas& cv) {
        cv.Fill(Union(Union(Segment({0.22f, 0.5f}, {0.8f, 0.5f}, 0.065f), Segment({0.22f, 0.5f}, {0.46f, 0.26f}, 0.065f)),
                      Segment({0.22f, 0.5f}, {0.46f, 0.74f}, 0.065f)),
                Hex(0xFFFFFF));
    });
    Add("toggle_fa", {160, 80}, [](Canvas& cv) { PaintToggle(cv, true); }, false);
    Add("toggle_en", {160, 80}, [](Canvas& cv) { PaintToggle(cv, false); }, false);
}

} // namespace

void GamePictures::Register() {
    static const bool done = (PaintAll(), true);
    (void)done;
}

const engine::Sprite* GamePictures::Named(std::string_view name) {
    Register();
    return engine::Sprite::Named(name);
}

} // namespace tessaly
