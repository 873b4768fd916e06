#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/Shapes.h"

namespace engine::shapes {
namespace {

// The coverage a pixel gets when its distance is measured at its own centre: what the painter's
// block skipping must give, pixel for pixel.
int MeasuredAlpha(const Sdf& shape, int w, int h, bool centered, int x, int y) {
    const float unit = static_cast<float>(std::min(w, h));
    const float ox = centered ? (w - unit) * 0.5f : 0, oy = centered ? (h - unit) * 0.5f : 0;
    const float d = shape(P{(x + 0.5f - ox) / unit, (y + 0.5f - oy) / unit}) * unit;
    return static_cast<int>(std::lround(std::clamp(0.5f - d, 0.f, 1.f) * 255));
}

struct ShapeCase {
    std::string name;
    Sdf shape;
};

std::vector<ShapeCase> Shapes() {
    return {
        {"circle", Circle({0.5f, 0.5f}, 0.4f)},
        {"rounded box", Box({0.5f, 0.5f}, {0.45f, 0.3f}, 0.1f)},
        {"thin line", Box({0.5f, 0.5f}, {0.45f, 0.004f})},
        {"ring", Ring({0.5f, 0.5f}, 0.35f, 0.06f)},
        {"star", Star({0.5f, 0.55f}, 0.45f, 0.2f)},
        {"tiny dot", Circle({0.3f, 0.7f}, 0.01f)},
        {"cut ring", Subtract(Ring({0.5f, 0.4f}, 0.2f, 0.08f), Box({0.5f, 0.62f}, {0.3f, 0.2f}))},
        {"strokes", Union(Segment({0.1f, 0.1f}, {0.9f, 0.9f}, 0.03f), Segment({0.9f, 0.1f}, {0.1f, 0.9f}, 0.03f))},
        {"grown triangle", Inflate(Polygon({{0.3f, 0.2f}, {0.8f, 0.5f}, {0.3f, 0.8f}}), 0.04f)},
        {"beyond the box", Circle({1.2f, 0.5f}, 0.5f)},
    };
}

struct Size {
    int w, h;
    bool centered;
};
const Size SIZES[] = {{1, 1, true}, {7, 7, true}, {16, 16, true}, {17, 33, true}, {64, 64, true},
                      {150, 75, false}, {150, 75, true}, {181, 180, true}, {380, 380, true}};

TEST(ShapesTest, EveryPixelIsCoveredAsItsOwnDistanceSays) {
    for (const ShapeCase& c : Shapes()) {
        for (const Size& size : SIZES) {
            SCOPED_TRACE(c.name + " at " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                         (size.centered ? " centred" : ""));
            std::vector<unsigned char> rgba(static_cast<size_t>(size.w) * size.h * 4, 0);
            Canvas cv(rgba, size.w, size.h, size.centered);
            cv.Fill(c.shape, Hex(0x3A7BD5));
            int wrong = 0;
            for (int y = 0; y < size.h; ++y) {
                for (int x = 0; x < size.w; ++x) {
                    const int painted = rgba[(static_cast<size_t>(y) * size.w + x) * 4 + 3];
                    if (std::abs(painted - MeasuredAlpha(c.shape, size.w, size.h, size.centered, x, y)) > 1) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(ShapesTest, LayersMixByTheirCover) {
    struct Case {
        const char* name;
        Rgba under;
        Rgba over;
        int r, g, b, a;   // the middle pixel, both layers covering it fully
    };
    const Case cases[] = {
        {"opaque over opaque", Hex(0xFF0000), Hex(0x0000FF), 0, 0, 255, 255},
        {"half over opaque", Hex(0xFF0000), Hex(0x0000FF, 0.5f), 128, 0, 128, 255},
        {"opaque over half", Hex(0xFF0000, 0.5f), Hex(0x00FF00), 0, 255, 0, 255},
        {"half over half", Hex(0xFFFFFF, 0.5f), Hex(0x000000, 0.5f), 85, 85, 85, 191},
        {"grey over nothing", Hex(0x000000, 0), Hex(0x808080), 128, 128, 128, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> rgba(32 * 32 * 4, 0);
        Canvas cv(rgba, 32, 32);
        cv.Fill(Box({0.5f, 0.5f}, {0.4f, 0.4f}), c.under);
        cv.Fill(Circle({0.5f, 0.5f}, 0.3f), c.over);
        const unsigned char* px = &rgba[(16 * 32 + 16) * 4];
        EXPECT_NEAR(px[0], c.r, 1);
        EXPECT_NEAR(px[1], c.g, 1);
        EXPECT_NEAR(px[2], c.b, 1);
        EXPECT_NEAR(px[3], c.a, 1);
        // Outside both shapes nothing is painted.
        EXPECT_EQ(rgba[3], 0);
    }
}

} // namespace
} // namespace engine::shapes
