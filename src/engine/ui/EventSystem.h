#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Node;
class Button;
class ScrollView;

// Routes this frame's touches to the widgets. The hit test collects every raycast-target graphic
// under a point, topmost first (later siblings and children over parents), inside the masks of
// its scroll views. A touch that begins goes to the topmost element; the nearest button on it or
// above it is pressed, and clicks when the touch ends on the same button. A touch that moves
// more than DRAG_THRESHOLD begins a drag of the nearest scroll view above the element and no
// longer clicks. A turn of the mouse wheel scrolls the nearest scroll view above the element under
// the pointer. The game still sees every touch in Input::touches().
class EventSystem {
public:
    static constexpr float DRAG_THRESHOLD = 10;   // canvas units

    // Every element under `point` (canvas units), topmost first.
    static std::vector<Node*> RaycastAll(Vec2 point);
    static Node* RaycastTop(Vec2 point);

    // Frame steps, called by the frame loop (step 4 and step 7).
    static void ProcessTouches();
    static void UpdateWidgets();   // layouts, scroll views (real time), animators (game time)

    static void Reset();

private:
    struct Pointer {
        int fingerId = 0;
        Node* pressed = nullptr;       // the element hit when the touch began
        Button* button = nullptr;      // the button it presses, if any
        ScrollView* scroll = nullptr;  // the scroll view a drag would move
        bool dragging = false;
        bool eligibleForClick = true;
        Vec2 pressPosition;
        Vec2 lastPosition;
    };
    static Pointer* Find(int fingerId);
    static inline std::vector<Pointer> _pointers;
};

} // namespace engine
