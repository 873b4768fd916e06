#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Drawable.h"

namespace engine {

// Something drawn on the canvas: an image or a text. `color` is the game's colour; `tint` is
// set by the widget that owns the graphic (a button's pressed or disabled tint) and multiplies it.
// A raycast target takes part in the hit test under a finger.
class Graphic : public Component, public Drawable {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    Color tint{1, 1, 1, 1};

    Color EffectiveColor(float alpha) const {
        return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * alpha};
    }
};

} // namespace engine
