#include "engine/ui/Image.h"

#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

void Image::SetSprite(const Sprite* s) {
    sprite = s;
    if (s && s->border() > 0 && type == Type::Simple) type = Type::Sliced;
}

namespace {

constexpr float PI = 3.14159265358979f;

// Clockwise angle from straight up of a point of the square [-1,1]^2, in 0..2pi.
float ClockwiseFromTop(Vec2 p) {
    float a = std::atan2(p.x, p.y);
    return a < 0 ? a + 2 * PI : a;
}

// Where the ray from the centre at clockwise angle `a` leaves the square [-1,1]^2.
Vec2 SquareEdge(float a) {
    Vec2 d{std::sin(a), std::cos(a)};
    float t = 1 / std::max(std::abs(d.x), std::abs(d.y));
    return d * t;
}

} // namespace

std::vector<Image::Vertex> Image::FillTriangles(const Rect& rect) const {
    std::vector<Vertex> out;
    const Vec2 size = rect.Size();
    auto at = [&](Vec2 uv) { return Vertex{rect.min + uv * size, uv}; };
    auto quad = [&](Vec2 a, Vec2 b) {   // uv corners, a = lower-left, b = upper-right
        Vertex v0 = at(a), v1 = at({b.x, a.y}), v2 = at(b), v3 = at({a.x, b.y});
        out.insert(out.end(), {v0, v1, v2, v0, v2, v3});
    };
    const float f = type == Type::Filled ? _fillAmount : 1.f;
    if (f <= 0) return out;
    if (type != Type::Filled || f >= 1) {
        quad({0, 0}, {1, 1});
        return out;
    }
    switch (fillMethod) {
        case FillMethod::Horizontal:
            if (fillReverse) quad({1 - f, 0}, {1, 1});
            else quad({0, 0}, {f, 1});
            break;
        case FillMethod::Vertical:
            if (fillReverse) quad({0, 1 - f}, {1, 1});
            else quad({0, 0}, {1, f});
            break;
        case FillMethod::Radial360: {
            // A fan around the centre, in the square [-1,1]^2 mapped onto the rect, so the shown
            // area is exactly `f` of the image whatever its aspect.
            const float end = f * 2 * PI;
            const float mirror = fillReverse ? -1.f : 1.f;
            auto toUv = [&](Vec2 q) { return Vec2{(q.x * mirror + 1) * 0.5f, (q.y + 1) * 0.5f}; };
            std::vector<Vec2> rim{{0, 1}};
            const Vec2 corners[] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
            for (Vec2 c : corners)
                if (ClockwiseFromTop(c) < end) rim.push_back(c);
            rim.push_back(SquareEdge(end));
            const Vertex centre = at({0.5f, 0.5f});
            for (size_t i = 0; i + 1 < rim.size(); ++i) {
                out.push_back(centre);
                out.push_back(at(toUv(rim[i])));
                out.push_back(at(toUv(rim[i + 1])));
            }
            break;
        }
    }
    return out;
}

void Image::Draw(Renderer& renderer, const DrawState& state) {
    const Color c = EffectiveColor(state.alpha);
    if (c.a <= 0.002f) return;
    const float scale = renderer.scaler().scale;
    const Vec2 size = state.rect.Size();
    const int pw = std::max(1, static_cast<int>(std::ceil(size.x * scale * std::abs(state.visualScale.x))));
    const int ph = std::max(1, static_cast<int>(std::ceil(size.y * scale * std::abs(state.visualScale.y))));

    if (type == Type::Sliced && sprite && sprite->border() > 0) {
        int borderPx = std::max(2, static_cast<int>(std::ceil(sprite->border() * scale)));
        auto tex = renderer.TextureFor(sprite, borderPx * 2 + 2, borderPx * 2 + 2, true);
        if (!tex.texture) return;
        renderer.DrawSliced(tex, tex.width / 2 - 1, sprite->border(), state.rect, c, state);
        return;
    }
    // A picture that is white all over shows its colour alone, as a rectangle does.
    const Sprite* picture = sprite && !sprite->plain() ? sprite : nullptr;
    if (!picture && state.rotation == 0 && (type != Type::Filled || fillMethod != FillMethod::Radial360)) {
        // A plain rectangle: filled, not copied.
        if (type == Type::Filled && _fillAmount <= 0) return;
        Rect shown = state.rect;
        if (type == Type::Filled && _fillAmount < 1) {
            auto tris = FillTriangles(state.rect);
            shown = {tris[0].position, tris[2].position};
        }
        renderer.FillRect(shown, c, state);
        return;
    }
    SDL_Texture* texture = nullptr;
    // A still picture gets a texture of exactly its size on screen, copied one texel per pixel.
    const bool still = state.visualScale == Vec2{1, 1} && state.rotation == 0;
    if (picture) texture = renderer.TextureFor(picture, pw, ph, still).texture;
    else texture = renderer.WhiteTexture();
    if (!texture) return;

    if (type != Type::Filled || _fillAmount >= 1) {
        renderer.DrawTexture(texture, state.rect, c, state);
        return;
    }
    if (_fillAmount <= 0) return;
    if (fillMethod != FillMethod::Radial360 && state.rotation == 0) {
        auto tris = FillTriangles(state.rect);
        // The single quad: first vertex lower-left, third upper-right.
        Rect shown{tris[0].position, tris[2].position};
        Rect uv{tris[0].uv, tris[2].uv};
        renderer.DrawTexture(texture, shown, c, state, &uv);
        return;
    }
    std::vector<Renderer::Vertex> vertices;
    for (auto& v : FillTriangles(state.rect)) vertices.push_back({v.position, v.uv});
    renderer.DrawTriangles(texture, vertices, c, state);
}

} // namespace engine
