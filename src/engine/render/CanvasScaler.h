#pragma once
#include "engine/core/Math.h"
#include "engine/core/RectTransform.h"

namespace engine {

// Maps the 1080 x 1920 canvas (y up) onto a target of w x h pixels (y down), as large as fits
// with the aspect kept; the rest is letterbox.
struct CanvasScaler {
    int pixelWidth = 1080;
    int pixelHeight = 1920;
    float scale = 1;     // pixels per canvas unit
    Vec2 offset;         // pixel position of the canvas's top-left corner

    static CanvasScaler Fit(int w, int h) {
        CanvasScaler s;
        s.pixelWidth = w;
        s.pixelHeight = h;
        const Vec2 canvas = RectTransform::CANVAS_SIZE;
        s.scale = std::min(w / canvas.x, h / canvas.y);
        s.offset = {(w - canvas.x * s.scale) * 0.5f, (h - canvas.y * s.scale) * 0.5f};
        return s;
    }
    Vec2 ToPixels(Vec2 canvas) const {
        return {offset.x + canvas.x * scale, offset.y + (RectTransform::CANVAS_SIZE.y - canvas.y) * scale};
    }
    Vec2 ToCanvas(Vec2 pixels) const {
        return {(pixels.x - offset.x) / scale, RectTransform::CANVAS_SIZE.y - (pixels.y - offset.y) / scale};
    }
};

} // namespace engine
