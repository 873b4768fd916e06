#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace engine::shapes {

// A tiny signed-distance painter for pictures drawn in code. Shapes are described in a unit box
// (0..1 both ways, y down, as pictures are drawn) and measured in pixels, so edges are
// anti-aliased over one pixel at every size.
//
//   Sprite::Register(std::make_unique<Sprite>("dot", Vec2{64, 64}, [](auto& rgba, int w, int h) {
//       shapes::Canvas cv(rgba, w, h);
//       cv.Fill(shapes::Circle({0.5f, 0.5f}, 0.4f), shapes::Hex(0xFFFFFF));
//   }));

struct P {
    float x;
    float y;
};
inline P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
inline P operator*(P a, float s) { return {a.x * s, a.y * s}; }
inline float Dot(P a, P b) { return a.x * b.x + a.y * b.y; }
inline float Len(P a) { return std::sqrt(Dot(a, a)); }

using Sdf = std::function<float(P)>;   // distance in unit-box units; negative inside

inline Sdf Circle(P c, float r) {
    return [=](P p) { return Len(p - c) - r; };
}
inline Sdf Box(P c, P half, float radius = 0) {
    return [=](P p) {
        P d{std::abs(p.x - c.x) - half.x + radius, std::abs(p.y - c.y) - half.y + radius};
        P o{std::max(d.x, 0.f), std::max(d.y, 0.f)};
        return Len(o) + std::min(std::max(d.x, d.y), 0.f) - radius;
    };
}
inline Sdf Segment(P a, P b, float r) {
    return [=](P p) {
        P pa = p - a, ba = b - a;
        float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.f, 1.f);
        return Len(pa - ba * h) - r;
    };
}
// Any simple polygon (even-odd), exact distance.
inline Sdf Polygon(std::vector<P> v) {
    return [v = std::move(v)](P p) {
        float d = Dot(p - v[0], p - v[0]);
        float s = 1;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            P e = v[j] - v[i];
            P w = p - v[i];
            P b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.f, 1.f);
            d = std::min(d, Dot(b, b));
            bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}
inline Sdf Union(Sdf a, Sdf b) {
    return [=](P p) { return std::min(a(p), b(p)); };
}
inline Sdf Subtract(Sdf a, Sdf b) {
    return [=](P p) { return std::max(a(p), -b(p)); };
}
inline Sdf Ring(P c, float r, float thickness) {
    return [=](P p) { return std::abs(Len(p - c) - r) - thickness * 0.5f; };
}
inline Sdf Inflate(Sdf a, float r) {
    return [=](P p) { return a(p) - r; };
}

struct Rgba {
    float r, g, b, a;
};
inline Rgba Hex(unsigned hex, float a = 1) {
    return {((hex >> 16) & 0xFF) / 255.f, ((hex >> 8) & 0xFF) / 255.f, (hex & 0xFF) / 255.f, a};
}

// Paints layers of shapes over each other; the box may be non-square (w x h), shapes are laid
// out in a square unit box centred in it.
class Canvas {
public:
    Canvas(std::vector<unsigned char>& rgba, int w, int h, bool centered = true) : _rgba(rgba), _w(w), _h(h) {
        _unit = static_cast<float>(std::min(w, h));
        _ox = centered ? (w - _unit) * 0.5f : 0;
        _oy = centered ? (h - _unit) * 0.5f : 0;
    }
    // Fills `shape` with a colour; `shade` (optional) darkens by unit-box y for a little depth.
    //
    // Every shape here changes its distance no faster than the point moves (the combinators keep
    // that), so one sample at the middle of a block of pixels tells when the whole block lies
    // outside the shape's anti-aliased edge (nothing to paint) or inside it (fully covered, no
    // sample per pixel); a block across the edge is split, and only the smallest blocks along an
    // edge are measured pixel by pixel. The result is the same as measuring every pixel.
    void Fill(const Sdf& shape, Rgba c, float shadeTop = 0, float shadeBottom = 0) {
        for (int by = 0; by < _h; by += BLOCK)
            for (int bx = 0; bx < _w; bx += BLOCK) FillBlock(shape, c, shadeTop, shadeBottom, bx, by, BLOCK);
    }

private:
    static constexpr int BLOCK = 16;      // the first blocks; those across an edge are split (16, 4, 2)
    static constexpr int SMALLEST = 2;    // down to these
    // The pixels x0..x0+size-1, y0..y0+size-1 (clipped to the canvas).
    void FillBlock(const Sdf& shape, Rgba c, float shadeTop, float shadeBottom, int x0, int y0, int size) {
        const int xEnd = std::min(x0 + size, _w), yEnd = std::min(y0 + size, _h);
        const P middle{((x0 + xEnd) * 0.5f - _ox) / _unit, ((y0 + yEnd) * 0.5f - _oy) / _unit};
        // From the middle to the farthest pixel centre, and the half pixel of the edge's
        // anti-aliasing, with a little to spare for rounding.
        const float reach = (size - 1) * 0.7072f + 0.55f;
        const float d = shape(middle) * _unit;
        if (d >= reach) return;
        const bool covered = d <= -reach;
        if (!covered && size > SMALLEST) {
            const int part = size > 4 ? size / 4 : size / 2;
            for (int y = y0; y < yEnd; y += part)
                for (int x = x0; x < xEnd; x += part) FillBlock(shape, c, shadeTop, shadeBottom, x, y, part);
            return;
        }
        for (int y = y0; y < yEnd; ++y) {
            for (int x = x0; x < xEnd; ++x) {
                P p{(x + 0.5f - _ox) / _unit, (y + 0.5f - _oy) / _unit};
                float cover = 1;
                if (!covered) {
                    cover = std::clamp(0.5f - shape(p) * _unit, 0.f, 1.f);   // the distance in pixels
                    if (cover <= 0) continue;
                }
                float shade = 1 + shadeTop + (shadeBottom - shadeTop) * std::clamp(p.y, 0.f, 1.f);
                Blend(x, y, {c.r * shade, c.g * shade, c.b * shade, c.a * cover});
            }
        }
    }
    static unsigned char ToByte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.f, 1.f) * 255 + 0.5f); }
    void Blend(int x, int y, Rgba s) {
        unsigned char* px = &_rgba[(static_cast<size_t>(y) * _w + x) * 4];
        if (s.a >= 1) {   // opaque: the colour replaces what was there
            px[0] = ToByte(s.r);
            px[1] = ToByte(s.g);
            px[2] = ToByte(s.b);
            px[3] = 255;
            return;
        }
        float da = px[3] / 255.f;
        float oa = s.a + da * (1 - s.a);
        if (oa <= 0) return;
        auto mix = [&](int i, float sc) {
            float dc = px[i] / 255.f;
            px[i] = ToByte((std::clamp(sc, 0.f, 1.f) * s.a + dc * da * (1 - s.a)) / oa);
        };
        mix(0, s.r);
        mix(1, s.g);
        mix(2, s.b);
        px[3] = ToByte(oa);
    }
    std::vector<unsigned char>& _rgba;
    int _w, _h;
    float _unit, _ox, _oy;
};

inline Sdf Star(P c, float outer, float inner, int points = 5) {
    std::vector<P> v;
    for (int i = 0; i < points * 2; ++i) {
        float a = -1.5707963f + i * 3.14159265f / points;
        float r = (i % 2 == 0) ? outer : inner;
        v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return Polygon(v);
}

// A sprite painter (see Sprite::Painter) that paints with a Canvas; `centered` as for Canvas.
inline std::function<void(std::vector<unsigned char>&, int, int)> Painting(std::function<void(Canvas&)> paint,
                                                                          bool centered = true) {
    return [paint = std::move(paint), centered](std::vector<unsigned char>& rgba, int w, int h) {
        Canvas cv(rgba, w, h, centered);
        paint(cv);
    };
}

} // namespace engine::shapes
