#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Renderer;

// Where and how a graphic is drawn this frame, worked out by the renderer from the node chain
// (animators' scales already applied). A graphic draws `rect` turned by `rotation` about `pivot`.
struct DrawState {
    Rect rect;              // the node's rectangle as shown, canvas units (y up)
    Vec2 pivot;             // the node's pivot as shown
    float rotation = 0;     // degrees counter-clockwise, accumulated down the chain
    Vec2 visualScale{1, 1}; // how much animators enlarge it (for texture resolution)
    float alpha = 1;        // animator fades multiply down the subtree
};

// Something drawn on the canvas: an image or a text. `color` is the game's colour; `tint` is
// set by the widget that owns the graphic (a button's pressed or disabled tint) and multiplies it.
// A raycast target takes part in the hit test under a finger.
class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    Color tint{1, 1, 1, 1};

    Color EffectiveColor(float alpha) const {
        return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * alpha};
    }
    virtual void Draw(Renderer& renderer, const DrawState& state) = 0;
};

} // namespace engine
