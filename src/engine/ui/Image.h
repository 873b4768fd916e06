#pragma once
#include <vector>

#include "engine/ui/Graphic.h"

namespace engine {

class Sprite;

// A picture or a plain coloured rectangle. A filled image shows only `fillAmount` of itself:
// horizontally from the left (or right), vertically from the bottom (or top), or radially
// clockwise from the top (or counter-clockwise). A sliced image keeps the sprite's corners
// unstretched (rounded tiles of any height).
class Image : public Cloneable<Image, Graphic> {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    const Sprite* sprite = nullptr;   // null: a plain rectangle of `color`
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: false = fills from the left. Vertical: false = from the bottom.
    // Radial: false = clockwise from the top.
    bool fillReverse = false;

    Image() = default;
    // Takes the sprite as SetSprite does, so a picture with corners is drawn sliced either way.
    explicit Image(const Sprite* s, Color c = {1, 1, 1, 1}) {
        SetSprite(s);
        color = c;
    }

    float fillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount) { _fillAmount = Clamp01(amount); }
    // Sets the sprite and, when it has corners to keep, draws it sliced.
    void SetSprite(const Sprite* s);

    // The shown part of `rect` as triangles (three corners each), for drawing and tests.
    // Corners are in the same units as `rect`; uv in 0..1 of the rect, v up.
    struct Vertex {
        Vec2 position;
        Vec2 uv;
    };
    std::vector<Vertex> FillTriangles(const Rect& rect) const;

    void Draw(Renderer& renderer, const DrawState& state) override;

private:
    float _fillAmount = 1;
};

} // namespace engine
