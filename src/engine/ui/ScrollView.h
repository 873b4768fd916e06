#pragma once
#include "engine/ui/WidgetUpkeep.h"
#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Scrollbar;

// A viewport that shows part of a larger content node and lets the player drag it. Dragging
// follows the finger; released, the content keeps its velocity and slows down (inertia). With
// Elastic movement the content may be pulled past its edges, against a growing resistance, and
// springs back; with Clamped it stops at the edges. Positions are the content's anchored
// position; the normalized position is 0..1 per axis (x: 0 = left edge shown, y: 1 = top edge
// shown). onValueChanged fires once per frame in which the content moved, with the normalized
// position; onBeginDrag and onEndDrag carry the pointer.
//
// The event system moves the content while a finger drags it; the frame's layout step (after
// the game's updates) runs inertia and elasticity and sends onValueChanged.
class ScrollView : public Cloneable<ScrollView>, public WidgetUpkeep {
public:
    Kind upkeepKind() const override { return Kind::Scroll; }
    enum class MovementType { Unrestricted, Elastic, Clamped };

    Node* content = nullptr;
    Node* viewport = nullptr;   // null: this node
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;          // seconds to spring back, roughly
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the velocity kept after one second
    float scrollSensitivity = 90;     // canvas units the content moves per wheel notch
    Scrollbar* horizontalScrollbar = nullptr;
    Scrollbar* verticalScrollbar = nullptr;

    UiEvent<Vec2> onValueChanged;
    UiEvent<const PointerEventData&> onBeginDrag;
    UiEvent<const PointerEventData&> onDrag;
    UiEvent<const PointerEventData&> onEndDrag;

    Vec2 velocity() const { return _velocity; }
    void SetVelocity(Vec2 v) { _velocity = v; }
    void StopMovement() { _velocity = {}; }
    bool dragging() const { return _dragging; }

    Vec2 normalizedPosition() const;
    void SetNormalizedPosition(Vec2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float x);
    void SetVerticalNormalizedPosition(float y);

    // Driven by the event system and the layout step.
    void BeginDrag(const PointerEventData& e);
    void Drag(const PointerEventData& e);
    void EndDrag(const PointerEventData& e);
    // The mouse wheel turned over the view: the content moves `notches` × scrollSensitivity
    // (up shows what lies above; a list that scrolls only sideways takes the wheel's turn as
    // sideways), kept inside its edges, and stops coasting.
    void Scroll(Vec2 notches);
    void LateUpdate(float deltaTime);

    void OnCloned(const std::unordered_map<const Node*, Node*>& copies) override;

private:
    Node* View() const;
    // How far the content lies outside the allowed range if it were moved by `delta`
    // (canvas units; zero when inside).
    Vec2 CalculateOffset(Vec2 delta) const;
    void SetContentPosition(Vec2 anchored);
    Vec2 ContentToCanvasScale() const;
    void UpdateScrollbars();

    bool _dragging = false;
    Vec2 _pointerStart;
    Vec2 _contentStart;
    Vec2 _velocity;
    Vec2 _prevPosition;
    bool _hasPrev = false;
};

} // namespace engine
