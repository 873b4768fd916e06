#pragma once
#include "engine/core/Math.h"

namespace engine {

class Renderer;

// Where and how a component is drawn this frame, worked out by the renderer from the node chain
// (draw effects' scales already applied). A drawable draws `rect` turned by `rotation` about `pivot`.
struct DrawState {
    Rect rect;              // the node's rectangle as shown, canvas units (y up)
    Vec2 pivot;             // the node's pivot as shown
    float rotation = 0;     // degrees counter-clockwise, accumulated down the chain
    Vec2 visualScale{1, 1}; // how much draw effects enlarge it (for texture resolution)
    float alpha = 1;        // draw effects' fades multiply down the subtree
};

// A component the renderer draws (images, texts). Drawn while the component is enabled and its
// node active, in hierarchy order.
class Drawable {
public:
    virtual ~Drawable() = default;
    virtual void Draw(Renderer& renderer, const DrawState& state) = 0;
};

// A component that changes how its node and the node's subtree are shown, without moving their
// layout: a scale about the node's pivot, a turn and a fade (animations).
class DrawEffect {
public:
    virtual ~DrawEffect() = default;
    virtual Vec2 Scale() const = 0;
    virtual float Alpha() const = 0;
    virtual float Rotation() const = 0;
    // A shift of the subtree as drawn, in canvas units.
    virtual Vec2 Offset() const { return {0, 0}; }
};

} // namespace engine
