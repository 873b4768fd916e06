/*
 * Paints the board's dark tiles and its greyed star and crown from built-in pictures, and hands
 * out pointers to them. PaintTile and PaintDim take PaintFrom's pixels and recolour them in place;
 * Ensure wraps such a painter in a named sprite and registers it. The four painted sprites keep
 * their pointer in a function-local static, so Ensure runs on the first call only, while the lit
 * star and crown are looked up by name on every call.
 */
#include "game/gameplay/GameSprites.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/render/Sprite.h"
#include "game/shell/GamePictures.h"

namespace tessaly {
namespace {

using Rgba = std::vector<unsigned char>;

// Copies a built-in picture at the asked size.
void PaintFrom(const char* name, Rgba& rgba, int w, int h) {
    if (const engine::Sprite* base = GamePictures::Named(name)) rgba = base->Rasterize(w, h);
    // A missing picture leaves the buffer as it came in. Either way it ends up exactly w * h * 4
    // bytes long, which the loops that index it rely on.
    rgba.resize(static_cast<size_t>(w) * h * 4, 0);
}

// A vertical gradient from `top` to `bottom` over a white shape, with a thin light rim at the top.
void PaintTile(Rgba& rgba, int w, int h, unsigned top, unsigned bottom) {
    PaintFrom("tile", rgba, w, h);
    auto channel = [](unsigned c, int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    for (int y = 0; y < h; ++y) {
        float k = h > 1 ? static_cast<float>(y) / (h - 1) : 0.f;   // row 0 is the top
        float r = channel(top, 16) + (channel(bottom, 16) - channel(top, 16)) * k;
        float g = channel(top, 8) + (channel(bottom, 8) - channel(top, 8)) * k;
        float b = channel(top, 0) + (channel(bottom, 0) - channel(top, 0)) * k;
        // At 64 rows h / 60 is 1, so the minimum of two rows applies; at 240 rows the rim is 4
        // rows deep.
        if (y < std::max(2, h / 60)) r = g = b = 0x5A;   // a soft top edge
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // White (255) takes the gradient colour in full and darker pixels take less. Alpha is
            // left alone, so the shape keeps its outline.
            p[0] = static_cast<unsigned char>(r * p[0] / 255.f);
            p[1] = static_cast<unsigned char>(g * p[1] / 255.f);
            p[2] = static_cast<unsigned char>(b * p[2] / 255.f);
        }
    }
}

// A greyed, half-transparent copy of a built-in picture.
void PaintDim(const char* name, Rgba& rgba, int w, int h) {
    PaintFrom(name, rgba, w, h);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        float luma = 0.3f * rgba[i] + 0.59f * rgba[i + 1] + 0.11f * rgba[i + 2];
        // Squeezes brightness into 90 to 204: black gives 90, white gives 90 + 255 * 0.45 =
        // 204.75, cut to 204.
        auto grey = static_cast<unsigned char>(std::min(255.f, 90.f + luma * 0.45f));
        rgba[i] = rgba[i + 1] = rgba[i + 2] = grey;
        rgba[i + 3] = static_cast<unsigned char>(rgba[i + 3] * 0.55f);
    }
}

const engine::Sprite* Ensure(const char* name, engine::Vec2 size, engine::Sprite::Painter paint, float border = 0) {
    static std::vector<std::string> made;
    // A second call with a known name ignores the size, painter and border it was given and looks
    // up the sprite registered first.
    if (std::find(made.begin(), made.end(), name) == made.end()) {
        made.emplace_back(name);
        return engine::Sprite::Register(std::make_unique<engine::Sprite>(name, size, std::move(paint), border));
    }
    return engine::Sprite::Named(name);
}

} // namespace

const engine::Sprite* GameSprites::Tile() {
    static const engine::Sprite* s = Ensure("game_tile", {64, 64}, [](Rgba& rgba, int w, int h) {
        PaintTile(rgba, w, h, 0x2A2D36, 0x15161B);
    }, 24);
    return s;
}

const engine::Sprite* GameSprites::HeldTile() {
    static const engine::Sprite* s = Ensure("game_tile_held", {64, 64}, [](Rgba& rgba, int w, int h) {
        PaintTile(rgba, w, h, 0x1F2F44, 0x121820);
    }, 24);
    return s;
}

const engine::Sprite* GameSprites::StarDim() {
    static const engine::Sprite* s = Ensure("star_dim", {96, 96}, [](Rgba& rgba, int w, int h) {
        PaintDim("star", rgba, w, h);
    });
    return s;
}

const engine::Sprite* GameSprites::CrownDim() {
    static const engine::Sprite* s = Ensure("crown_dim", {96, 96}, [](Rgba& rgba, int w, int h) {
        PaintDim("crown", rgba, w, h);
    });
    return s;
}

const engine::Sprite* GameSprites::Star() { return GamePictures::Named("star"); }
const engine::Sprite* GameSprites::Crown() { return GamePictures::Named("crown"); }

} // namespace tessaly
