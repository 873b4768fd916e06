/*
 * Checks the geometry that a filled image produces, without drawing anything. Each fill is reduced
 * to its area and centre of mass, which together tell how much is shown and on which side. The
 * other tests cover the limits of the fill amount and the texture coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Image.h"

namespace engine {
namespace {

struct Shape {
    float area = 0;
    Vec2 centroid;
};

// Takes the vertices as separate triangles, three at a time. The total is only the shown area if
// the triangles do not overlap.
Shape Measure(const std::vector<Image::Vertex>& v) {
    Shape s;
    Vec2 weighted;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        Vec2 a = v[i].position, b = v[i + 1].position, c = v[i + 2].position;
        // Half the cross product of two edges; the absolute value makes the winding order
        // irrelevant.
        float area = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        s.area += area;
        // A triangle's centroid is the mean of its corners, weighted here by its area.
        weighted += (a + b + c) * (area / 3);
    }
    // An empty fill has no area to divide by and keeps the centroid at the origin, as the "empty"
    // case expects.
    if (s.area > 0) s.centroid = weighted * (1 / s.area);
    return s;
}

TEST(ImageTest, FilledImagesShowTheirShareOnTheRightSide) {
    // A 200 x 200 image centred at the origin (radial fills are exact on any rect as well).
    const Rect r{{-100, -100}, {100, 100}};
    struct Case {
        const char* name;
        Image::FillMethod method;
        bool reverse;
        float amount;
        float area;       // share of the image shown
        Vec2 centroid;    // where the shown part lies
    };
    using M = Image::FillMethod;
    // Three quarters clockwise leave out the upper left quarter, centred at (-50, 50). The rest
    // balances at 0.25 * 50 / 0.75 = 50 / 3 to the right and as far down.
    const Case cases[] = {
        {"horizontal quarter", M::Horizontal, false, 0.25f, 0.25f, {-75, 0}},
        {"horizontal from the right", M::Horizontal, true, 0.25f, 0.25f, {75, 0}},
        {"vertical from the bottom", M::Vertical, false, 0.5f, 0.5f, {0, -50}},
        {"vertical from the top", M::Vertical, true, 0.5f, 0.5f, {0, 50}},
        {"radial quarter clockwise from the top", M::Radial360, false, 0.25f, 0.25f, {50, 50}},
        {"radial quarter counter-clockwise", M::Radial360, true, 0.25f, 0.25f, {-50, 50}},
        {"radial half", M::Radial360, false, 0.5f, 0.5f, {50, 0}},
        {"radial three quarters", M::Radial360, false, 0.75f, 0.75f, {50.f / 3, -50.f / 3}},
        {"radial full", M::Radial360, false, 1, 1, {0, 0}},
        {"empty", M::Radial360, false, 0, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        image.type = Image::Type::Filled;
        image.fillMethod = c.method;
        image.fillReverse = c.reverse;
        image.SetFillAmount(c.amount);
        Shape s = Measure(image.FillTriangles(r));
        EXPECT_NEAR(s.area / 40000, c.area, 1e-4);
        EXPECT_NEAR(s.centroid.x, c.centroid.x, 0.5f);
        EXPECT_NEAR(s.centroid.y, c.centroid.y, 0.5f);
    }
}

TEST(ImageTest, FillAmountIsKeptWithinZeroAndOne) {
    Image image;
    for (auto [in, out] : {std::pair{-0.5f, 0.f}, {0.3f, 0.3f}, {1.7f, 1.f}}) {
        image.SetFillAmount(in);
        EXPECT_FLOAT_EQ(image.fillAmount(), out);
    }
}

TEST(ImageTest, TextureCoordinatesFollowTheShownPart) {
    Image image;
    image.type = Image::Type::Filled;
    image.fillMethod = Image::FillMethod::Horizontal;
    image.SetFillAmount(0.4f);
    for (auto& v : image.FillTriangles({{0, 0}, {500, 100}})) {
        // The picture is cropped, not squeezed: at 0.4 of 500 the shown part ends at x = 200,
        // where u is 0.4.
        EXPECT_NEAR(v.uv.x, v.position.x / 500, 1e-5);
        EXPECT_NEAR(v.uv.y, v.position.y / 100, 1e-5);
        EXPECT_LE(v.position.x, 200.0001f);
    }
}

} // namespace
} // namespace engine
