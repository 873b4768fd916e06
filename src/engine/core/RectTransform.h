#pragma once
#include "engine/core/Math.h"

namespace engine {

class Node;

// The layout of a node inside its parent's rectangle. Local coordinates are measured from the
// parent's pivot; a root's parent is the canvas (0,0)-(1080,1920) whose pivot is its bottom-left
// corner (taller on a screen that extends it, see CanvasSize). Everything is computed on demand from the parent chain, so nothing goes stale.
class RectTransform {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec2 localScale{1, 1};
    float localRotation = 0;   // degrees, counter-clockwise; drawing only

    // Rectangle of this node in its own local space (origin at its pivot).
    Rect LocalRect() const;
    Vec2 RectSize() const;

    // Position of the pivot in the parent's local space.
    Vec2 LocalPosition() const;
    void SetLocalPosition(Vec2 p);

    Vec2 OffsetMin() const;   // lower-left corner relative to the lower-left anchor
    Vec2 OffsetMax() const;   // upper-right corner relative to the upper-right anchor
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);

    // Fills the parent: anchors 0..1 and zero offsets.
    void Stretch();

    // Pivot position in canvas units, and the accumulated scale of the chain.
    Vec2 WorldPosition() const;
    void SetWorldPosition(Vec2 p);
    Vec2 WorldScale() const;
    // This node's rectangle in canvas units (axis-aligned; rotation ignored).
    Rect WorldRect() const;

    // The canvas the game is designed for.
    static constexpr Vec2 CANVAS_SIZE{1080, 1920};
    // The canvas the roots are laid out in: CANVAS_SIZE, or as wide and taller when the window's
    // renderer extends the canvas to fill a screen taller than 9:16 (a phone's).
    static Vec2 CanvasSize() { return _canvasSize; }
    static void SetCanvasHeight(float height) { _canvasSize.y = height; }

private:
    friend class Node;
    Node* _node = nullptr;
    Rect ParentLocalRect() const;
    static inline Vec2 _canvasSize = CANVAS_SIZE;
};

} // namespace engine
