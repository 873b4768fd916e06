#pragma once
#include "engine/core/Math.h"
#include "engine/core/RectTransform.h"

namespace engine {

// Maps the 1080 x 1920 canvas (y up) onto a target of w x h pixels (y down), as large as fits
// with the aspect kept; the rest is letterbox. With `extendTall`, a target taller than 9:16 gets a
// canvas as tall as it is (1080 wide, canvasHeight > 1920) instead of bands above and below.
struct CanvasScaler {
    int pixelWidth = 1080;
    int pixelHeight = 1920;
    float scale = 1;     // pixels per canvas unit
    Vec2 offset;         // pixel position of the canvas's top-left corner
    float canvasHeight = RectTransform::CANVAS_SIZE.y;

    static CanvasScaler Fit(int w, int h, bool extendTall = false) {
        CanvasScaler s;
        s.pixelWidth = w;
        s.pixelHeight = h;
        const Vec2 canvas = RectTransform::CANVAS_SIZE;
        s.scale = std::min(w / canvas.x, h / canvas.y);
        if (extendTall && h * canvas.x > w * canvas.y) s.canvasHeight = h / s.scale;
        s.offset = {(w - canvas.x * s.scale) * 0.5f, (h - s.canvasHeight * s.scale) * 0.5f};
        return s;
    }
    Vec2 ToPixels(Vec2 canvas) const { return {offset.x + canvas.x * scale, offset.y + (canvasHeight - canvas.y) * scale}; }
    Vec2 ToCanvas(Vec2 pixels) const { return {(pixels.x - offset.x) / scale, canvasHeight - (pixels.y - offset.y) / scale}; }
};

} // namespace engine
