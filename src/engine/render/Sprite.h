#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// A picture drawn in code. It is rasterized on demand at the pixel size it is shown at (rounded
// up to a size step) so it stays crisp at any window size. `paint` fills a w x h RGBA buffer
// (premultiplied is not used: straight alpha, row 0 at the top).
class Sprite {
public:
    using Painter = std::function<void(std::vector<unsigned char>& rgba, int w, int h)>;

    Sprite(std::string name, Vec2 nativeSize, Painter paint, float border = 0);
    // A picture that is white all over, so that an image of it is its colour alone: it is drawn
    // as a filled rectangle, never rasterized or copied.
    static std::unique_ptr<Sprite> PlainWhite(std::string name, Vec2 nativeSize);

    const std::string& name() const { return _name; }
    // Size in canvas units the picture was designed at (an image's natural size).
    Vec2 nativeSize() const { return _nativeSize; }
    // Corner size in canvas units kept unstretched when the image is drawn sliced (0: not sliced).
    float border() const { return _border; }
    // White all over (see PlainWhite).
    bool plain() const { return _plain; }
    // Paints the picture at w x h pixels.
    std::vector<unsigned char> Rasterize(int w, int h) const;

    // The registry of pictures. The engine's own are plain shapes to tint: "white", "tile" (a
    // rounded box, sliced), "panel" (a lit rounded box, sliced), "circle" and "ring"; a program
    // adds its own with Register (engine/render/Shapes.h paints them). Null (and a log line) for
    // an unknown name.
    static const Sprite* Named(std::string_view name);
    static std::vector<std::string> Names();
    // Adds or replaces a picture of the registry.
    static const Sprite* Register(std::unique_ptr<Sprite> sprite);

private:
    std::string _name;
    Vec2 _nativeSize;
    Painter _paint;
    float _border = 0;
    bool _plain = false;
};

} // namespace engine
