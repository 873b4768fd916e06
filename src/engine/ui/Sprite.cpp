/*
 * Draws the interface's pictures in code, at whatever pixel size is asked for. A Sprite holds a
 * painter function that Rasterize runs on a cleared RGBA buffer. The built-in painters combine
 * distance functions into shapes, and Canvas turns each distance into pixel coverage and blends
 * the layers from back to front. Sprites live in one table that is filled on first use; Named
 * looks them up there and Register adds to it or replaces an entry.
 */
#include "engine/ui/Sprite.h"

#include <array>
#include <cmath>
#include <map>

#include "engine/platform/Log.h"

namespace engine {

Sprite::Sprite(std::string name, Vec2 nativeSize, Painter paint, float border)
    : _name(std::move(name)), _nativeSize(nativeSize), _paint(std::move(paint)), _border(border) {}

std::vector<unsigned char> Sprite::Rasterize(int w, int h) const {
    // Zeroes mean fully transparent, so whatever the painter leaves alone stays see-through.
    // Without a painter the whole picture stays that way.
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
    if (_paint && w > 0 && h > 0) _paint(rgba, w, h);
    return rgba;
}

namespace {

// --- A tiny signed-distance painter. Shapes are described in a unit box (0..1 both ways, y
// down, as pictures are drawn) and measured in pixels, so edges are anti-aliased over one pixel
// at every size.

struct P {
    float x;
    float y;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(P a, float s) { return {a.x * s, a.y * s}; }
float Dot(P a, P b) { return a.x * b.x + a.y * b.y; }
float Len(P a) { return std::sqrt(Dot(a, a)); }

using Sdf = std::function<float(P)>;   // distance in unit-box units; negative inside

Sdf Circle(P c, float r) {
    return [=](P p) { return Len(p - c) - r; };
}
// `half` is the outer size, and the radius is taken out of it, so rounding does not enlarge the
// box. The first term measures outside the straight parts, the second gives the negative depth
// inside: at the centre of a box with half 0.5 and radius 0.1 the sum is -0.4 - 0.1 = -0.5.
Sdf Box(P c, P half, float radius = 0) {
    return [=](P p) {
        P d{std::abs(p.x - c.x) - half.x + radius, std::abs(p.y - c.y) - half.y + radius};
        P o{std::max(d.x, 0.f), std::max(d.y, 0.f)};
        return Len(o) + std::min(std::max(d.x, d.y), 0.f) - radius;
    };
}
Sdf Segment(P a, P b, float r) {
    return [=](P p) {
        P pa = p - a, ba = b - a;
        // The share along the line is clamped to its ends, which gives the stroke round caps of
        // radius r. The two points must differ, or this divides by zero.
        float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.f, 1.f);
        return Len(pa - ba * h) - r;
    };
}
// Any simple polygon (even-odd), exact distance.
Sdf Polygon(std::vector<P> v) {
    // Needs at least one point, and neighbouring points must differ. The outline closes itself, as
    // j starts at the last point.
    return [v = std::move(v)](P p) {
        // Distances stay squared through the loop, so one root at the end is enough.
        float d = Dot(p - v[0], p - v[0]);
        float s = 1;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            P e = v[j] - v[i];
            P w = p - v[i];
            P b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.f, 1.f);
            d = std::min(d, Dot(b, b));
            bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
            // Each edge that crosses the point's horizontal line on one side flips the sign,
            // whichever way the outline winds. The half-open height test counts a corner shared by
            // two edges once.
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}
// The shapes are captured by value, so they may be built from temporaries and kept inside a
// painter.
Sdf Union(Sdf a, Sdf b) {
    return [=](P p) { return std::min(a(p), b(p)); };
}
Sdf Subtract(Sdf a, Sdf b) {
    // Negating b swaps its inside and outside; what remains is inside a and outside b.
    return [=](P p) { return std::max(a(p), -b(p)); };
}
Sdf Ring(P c, float r, float thickness) {
    // r runs along the middle of the band: radius 0.42 with thickness 0.1 covers 0.37 to 0.47.
    return [=](P p) { return std::abs(Len(p - c) - r) - thickness * 0.5f; };
}
// Grows a shape by r on all sides. Filled in a darker colour beneath the plain shape, it makes an
// outline.
Sdf Inflate(Sdf a, float r) {
    return [=](P p) { return a(p) - r; };
}

// Alpha is kept apart from the colour, not multiplied in. Shading may push a channel above 1;
// Blend clamps it.
struct Rgba {
    float r, g, b, a;
};
// Takes red, green and blue from the high byte to the low: 0xFF8000 gives 1, about 0.5 and 0.
Rgba Hex(unsigned hex, float a = 1) {
    return {((hex >> 16) & 0xFF) / 255.f, ((hex >> 8) & 0xFF) / 255.f, (hex & 0xFF) / 255.f, a};
}

// Paints layers of shapes over each other; the box may be non-square (w x h), shapes are laid
// out in a square unit box centred in it.
class Canvas {
public:
    // The shorter side is one unit. A centred 160 x 80 picture has its unit box at pixels 40..120;
    // uncentred, x runs from 0 to 2. The buffer is held by reference and must outlive the canvas.
    Canvas(std::vector<unsigned char>& rgba, int w, int h, bool centered = true) : _rgba(rgba), _w(w), _h(h) {
        _unit = static_cast<float>(std::min(w, h));
        _ox = centered ? (w - _unit) * 0.5f : 0;
        _oy = centered ? (h - _unit) * 0.5f : 0;
    }
    // Fills `shape` with a colour; `shade` (optional) darkens by unit-box y for a little depth.
    void Fill(const Sdf& shape, Rgba c, float shadeTop = 0, float shadeBottom = 0) {
        for (int y = 0; y < _h; ++y) {
            for (int x = 0; x < _w; ++x) {
                // Half a pixel is added to sample at the pixel's centre.
                P p{(x + 0.5f - _ox) / _unit, (y + 0.5f - _oy) / _unit};
                float d = shape(p) * _unit;   // pixels
                // An edge through the centre covers half the pixel; half a pixel further in covers
                // it fully, half a pixel out not at all.
                float cover = std::clamp(0.5f - d, 0.f, 1.f);
                if (cover <= 0) continue;
                // Positive values lighten, negative ones darken: 0.1 and -0.12 run from 1.1 at the
                // top to 0.88 at the bottom.
                float shade = 1 + shadeTop + (shadeBottom - shadeTop) * std::clamp(p.y, 0.f, 1.f);
                Blend(x, y, {c.r * shade, c.g * shade, c.b * shade, c.a * cover});
            }
        }
    }

private:
    // Lays s over the stored pixel. Colours are weighted by alpha and divided by the resulting
    // alpha, because the buffer stores them unmultiplied: half-transparent white over opaque black
    // gives 128. The early return avoids dividing by zero where both are transparent.
    void Blend(int x, int y, Rgba s) {
        unsigned char* px = &_rgba[(static_cast<size_t>(y) * _w + x) * 4];
        float da = px[3] / 255.f;
        float oa = s.a + da * (1 - s.a);
        if (oa <= 0) return;
        auto mix = [&](int i, float sc) {
            float dc = px[i] / 255.f;
            float v = (std::clamp(sc, 0.f, 1.f) * s.a + dc * da * (1 - s.a)) / oa;
            px[i] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
        };
        mix(0, s.r);
        mix(1, s.g);
        mix(2, s.b);
        px[3] = static_cast<unsigned char>(std::lround(oa * 255));
    }
    std::vector<unsigned char>& _rgba;
    int _w, _h;
    float _unit, _ox, _oy;
};

Sdf Star(P c, float outer, float inner, int points = 5) {
    std::vector<P> v;
    for (int i = 0; i < points * 2; ++i) {
        // Starts straight up, since y points down, and alternates outer and inner corners; with
        // five points they are 36 degrees apart.
        float a = -1.5707963f + i * 3.14159265f / points;
        float r = (i % 2 == 0) ? outer : inner;
        v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return Polygon(v);
}

// Letters drawn with strokes in a glyph box of width 0.3, height 0.4, left-top at (x, y).
Sdf LetterE(float x, float y, float s) {
    // `s` is half the stroke's thickness, so the round ends reach that far beyond the glyph box.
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
    // At the crossbar's height the legs stand near x 0.05 and 0.23; the bar's round ends close the
    // small gaps.
    return Union(Union(Segment({x, y + 0.4f}, {x + 0.14f, y}, s), Segment({x + 0.14f, y}, {x + 0.28f, y + 0.4f}, s)),
                 Segment({x + 0.06f, y + 0.26f}, {x + 0.22f, y + 0.26f}, s));
}

// The language toggle: a pill with a knob on one side and two letters on the other, in a box
// two units wide and one high.
void PaintToggle(Canvas& cv, bool fa) {
    Rgba track = fa ? Hex(0x2E9E5B) : Hex(0x3A6FD8);
    // Slightly larger and lower than the track, so it shows as a soft shadow around it. A corner
    // radius equal to the half height gives the pill its round ends.
    cv.Fill(Box({1, 0.5f}, {0.97f, 0.47f}, 0.47f), Hex(0x000000, 0.25f));
    cv.Fill(Box({1, 0.48f}, {0.95f, 0.44f}, 0.44f), track, 0.15f, -0.1f);
    // The knob takes the half that the letters leave free. These x values reach up to 2, so the
    // canvas must be uncentred and twice as wide as high.
    float knobX = fa ? 1.5f : 0.5f;
    cv.Fill(Circle({knobX, 0.48f}, 0.36f), Hex(0xFFFFFF), 0, -0.08f);
    float s = 0.045f;
    float y = 0.28f;
    Sdf text = fa ? Union(LetterF(0.3f, y, s), LetterA(0.62f, y, s))
                  : Union(LetterE(1.16f, y, s), LetterN(1.48f, y, s));
    cv.Fill(text, Hex(0xFFFFFF));
}

using Table = std::map<std::string, std::unique_ptr<Sprite>, std::less<>>;

void Add(Table& t, std::string name, Vec2 size, std::function<void(Canvas&)> paint, float border = 0) {
    // The paint function is captured by value because it runs long after Add returns, once for
    // each rasterizing.
    auto painter = [paint](std::vector<unsigned char>& rgba, int w, int h) {
        Canvas cv(rgba, w, h);
        paint(cv);
    };
    t[name] = std::make_unique<Sprite>(name, size, painter, border);
}

Table& Registry() {
    // Built once, on the first call from any of the lookup functions.
    static Table table = [] {
        Table t;
        // Plain white, for coloured rectangles.
        t["white"] = std::make_unique<Sprite>("white", Vec2{8, 8}, [](std::vector<unsigned char>& rgba, int, int) {
            std::fill(rgba.begin(), rgba.end(), 255);
        });
        // Rounded tile: white, tinted by the image colour; sliced so any height keeps its corners.
        t["tile"] = std::make_unique<Sprite>("tile", Vec2{64, 64}, [](std::vector<unsigned char>& rgba, int w, int h) {
            Canvas cv(rgba, w, h);
            // The picture's extent in units of its shorter side: at 128 x 64, ax is 2 and the
            // box's half width 0.98, so the tile fills the picture while its corners keep the same
            // radius.
            float ax = w / static_cast<float>(std::min(w, h)), ay = h / static_cast<float>(std::min(w, h));
            cv.Fill(Box({0.5f, 0.5f}, {ax * 0.5f - 0.02f, ay * 0.5f - 0.02f}, 0.4f), Hex(0xFFFFFF));
        }, 24);
        // Panel: a rounded box with a soft top light, for dialogs and cards.
        t["panel"] = std::make_unique<Sprite>("panel", Vec2{96, 96}, [](std::vector<unsigned char>& rgba, int w, int h) {
            Canvas cv(rgba, w, h);
            float ax = w / static_cast<float>(std::min(w, h)), ay = h / static_cast<float>(std::min(w, h));
            cv.Fill(Box({0.5f, 0.5f}, {ax * 0.5f - 0.01f, ay * 0.5f - 0.01f}, 0.35f), Hex(0xFFFFFF));
            // The smaller, slightly darker box leaves a white rim 0.05 units wide.
            cv.Fill(Box({0.5f, 0.5f}, {ax * 0.5f - 0.06f, ay * 0.5f - 0.06f}, 0.3f), Hex(0xF2F2F2));
        }, 36);
        Add(t, "circle", {64, 64}, [](Canvas& cv) { cv.Fill(Circle({0.5f, 0.5f}, 0.48f), Hex(0xFFFFFF)); });
        Add(t, "ring", {64, 64}, [](Canvas& cv) { cv.Fill(Ring({0.5f, 0.5f}, 0.42f, 0.1f), Hex(0xFFFFFF)); });
        Add(t, "star", {96, 96}, [](Canvas& cv) {
            cv.Fill(Inflate(Star({0.5f, 0.54f}, 0.44f, 0.19f), 0.02f), Hex(0xC98A00));
            cv.Fill(Star({0.5f, 0.54f}, 0.40f, 0.17f), Hex(0xFFD23F), 0.1f, -0.12f);
        });
        Add(t, "crown", {96, 96}, [](Canvas& cv) {
            Sdf body = Polygon({{0.12f, 0.78f}, {0.12f, 0.34f}, {0.32f, 0.56f}, {0.5f, 0.26f},
                                {0.68f, 0.56f}, {0.88f, 0.34f}, {0.88f, 0.78f}});
            Sdf balls = Union(Union(Circle({0.12f, 0.3f}, 0.06f), Circle({0.5f, 0.2f}, 0.07f)), Circle({0.88f, 0.3f}, 0.06f));
            // Body and balls are joined before inflating, so a single outline runs around both
            // without lines between them.
            cv.Fill(Inflate(Union(body, balls), 0.025f), Hex(0xB87400));
            cv.Fill(Union(body, balls), Hex(0xFFC627), 0.1f, -0.15f);
            cv.Fill(Box({0.5f, 0.72f}, {0.38f, 0.05f}, 0.02f), Hex(0xE09A00));
            cv.Fill(Circle({0.5f, 0.56f}, 0.055f), Hex(0xE53950));
        });
        Add(t, "coin", {96, 96}, [](Canvas& cv) {
            cv.Fill(Circle({0.5f, 0.5f}, 0.48f), Hex(0xC07A00));
            // Sits a little higher than the darker disc, which leaves a thicker rim at the bottom.
            cv.Fill(Circle({0.5f, 0.48f}, 0.44f), Hex(0xFFC83D), 0.12f, -0.1f);
            cv.Fill(Ring({0.5f, 0.48f}, 0.33f, 0.05f), Hex(0xE29B00));
            cv.Fill(Star({0.5f, 0.49f}, 0.2f, 0.09f), Hex(0xFFF1B8));
        });
        Add(t, "gem", {96, 96}, [](Canvas& cv) {
            std::vector<P> outline{{0.2f, 0.16f}, {0.8f, 0.16f}, {0.97f, 0.4f}, {0.5f, 0.92f}, {0.03f, 0.4f}};
            cv.Fill(Inflate(Polygon(outline), 0.015f), Hex(0x0E6E8C));
            // The facets are laid over the outline shape, each lighter centre facet after the
            // wider one it covers.
            cv.Fill(Polygon({{0.03f, 0.4f}, {0.97f, 0.4f}, {0.5f, 0.92f}}), Hex(0x1FB5E0));
            cv.Fill(Polygon({{0.3f, 0.4f}, {0.7f, 0.4f}, {0.5f, 0.92f}}), Hex(0x5FD8F7));
            cv.Fill(Polygon({{0.2f, 0.16f}, {0.8f, 0.16f}, {0.97f, 0.4f}, {0.03f, 0.4f}}), Hex(0x7FE6FF));
            cv.Fill(Polygon({{0.35f, 0.16f}, {0.65f, 0.16f}, {0.7f, 0.4f}, {0.3f, 0.4f}}), Hex(0xC9F6FF));
        });
        Add(t, "lock", {96, 96}, [](Canvas& cv) {
            // The box cuts the ring off below y 0.42, leaving an arch. The two strokes carry its
            // legs down to 0.5, behind the lock's body, which begins at 0.44.
            Sdf shackle = Subtract(Ring({0.5f, 0.4f}, 0.2f, 0.08f), Box({0.5f, 0.62f}, {0.3f, 0.2f}));
            cv.Fill(Union(shackle, Union(Segment({0.3f, 0.4f}, {0.3f, 0.5f}, 0.04f), Segment({0.7f, 0.4f}, {0.7f, 0.5f}, 0.04f))),
                    Hex(0xB8C0CC));
            cv.Fill(Box({0.5f, 0.68f}, {0.32f, 0.24f}, 0.06f), Hex(0xF2B632), 0.1f, -0.12f);
            cv.Fill(Union(Circle({0.5f, 0.64f}, 0.06f), Box({0.5f, 0.74f}, {0.025f, 0.08f})), Hex(0x6B4A00));
        });
        Add(t, "play", {96, 96}, [](Canvas& cv) {
            cv.Fill(Inflate(Polygon({{0.3f, 0.2f}, {0.8f, 0.5f}, {0.3f, 0.8f}}), 0.04f), Hex(0xFFFFFF));
        });
        Add(t, "video_camera", {96, 96}, [](Canvas& cv) {
            // The lens is cut out of the body, so the background shows through it.
            cv.Fill(Subtract(Box({0.4f, 0.5f}, {0.3f, 0.2f}, 0.06f), Circle({0.28f, 0.44f}, 0.05f)), Hex(0xFFFFFF));
            cv.Fill(Inflate(Polygon({{0.72f, 0.5f}, {0.93f, 0.33f}, {0.93f, 0.67f}}), 0.02f), Hex(0xFFFFFF));
        });
        Add(t, "close", {64, 64}, [](Canvas& cv) {
            cv.Fill(Circle({0.5f, 0.5f}, 0.47f), Hex(0xE5484D));
            cv.Fill(Union(Segment({0.32f, 0.32f}, {0.68f, 0.68f}, 0.06f), Segment({0.68f, 0.32f}, {0.32f, 0.68f}, 0.06f)),
                    Hex(0xFFFFFF));
        });
        t["toggle_fa"] = std::make_unique<Sprite>("toggle_fa", Vec2{160, 80}, [](std::vector<unsigned char>& rgba, int w, int h) {
            // Uncentred, so that PaintToggle's x range of 0..2 covers the full 160 x 80.
            Canvas cv(rgba, w, h, false);
            PaintToggle(cv, true);
        });
        t["toggle_en"] = std::make_unique<Sprite>("toggle_en", Vec2{160, 80}, [](std::vector<unsigned char>& rgba, int w, int h) {
            Canvas cv(rgba, w, h, false);
            PaintToggle(cv, false);
        });
        return t;
    }();
    return table;
}

} // namespace

// The table keeps ownership. The pointer stays valid until Register replaces the sprite of that
// name; an unknown name logs a warning and gives null.
const Sprite* Sprite::Named(std::string_view name) {
    auto& t = Registry();
    auto it = t.find(name);
    if (it == t.end()) {
        Log::Warning("Sprite not found: " + std::string(name));
        return nullptr;
    }
    return it->second.get();
}

std::vector<std::string> Sprite::Names() {
    std::vector<std::string> names;
    // The table is a sorted map, so the names come out in order.
    for (auto& [name, sprite] : Registry()) names.push_back(name);
    return names;
}

const Sprite* Sprite::Register(std::unique_ptr<Sprite> sprite) {
    if (!sprite) return nullptr;
    // Taken before ownership moves into the table. Registering a name again destroys the earlier
    // sprite, so pointers to that one must no longer be used.
    auto* raw = sprite.get();
    Registry()[sprite->name()] = std::move(sprite);
    return raw;
}

} // namespace engine
