/*
 * Moves a content node under a viewport and keeps any attached scrollbars in step with it. Pointer
 * and wheel calls write the content's anchored position directly; LateUpdate then runs once per
 * frame to spring it back or let it coast, measure the drag velocity, and report movement. Edge
 * tests happen in world space through ContentAndView, and CalculateOffset turns the result back
 * into the content's own units, so a position may be corrected by simply adding the offset.
 * BeginDrag must come before Drag and EndDrag, which do nothing without it.
 */
#include "engine/ui/ScrollView.h"

#include <cmath>
#include <limits>

#include "engine/core/Node.h"
#include "engine/ui/Remap.h"
#include "engine/ui/Scrollbar.h"

namespace engine {

namespace {

// How far an elastic content shows when pulled `over` past its edge: it follows the finger ever
// more slowly and never more than the viewport's length.
float RubberDelta(float over, float viewSize) {
    // A collapsed viewport has no length to stretch against, and the formula below divides by it.
    if (viewSize <= 0) return 0;
    // With a viewport of 100, pulling 100 past the edge shows 1 - 1/1.55 of it, about 35.5; the
    // sign of the pull is kept.
    return (1 - 1 / (std::abs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.f : 1.f);
}

// The critically damped spring of game engines (Game Programming Gems 4, 1.10).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    // The floor keeps the division below finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * deltaTime;
    float exp = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Both sides agree when the step has reached or passed the target, from either direction.
    // Landing exactly on it makes the velocity zero, so the spring does not swing back.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = (output - target) / deltaTime;
    }
    return output;
}

struct Bounds {
    Vec2 min;
    Vec2 max;
    Vec2 Size() const { return max - min; }
};

} // namespace

Node* ScrollView::View() const { return viewport ? viewport : _node; }

// Callers divide by this scale, so an axis scaled to zero counts as 1.
Vec2 ScrollView::ContentToCanvasScale() const {
    if (!content || !content->parent()) return {1, 1};
    Vec2 s = content->parent()->rect.WorldScale();
    return {s.x == 0 ? 1 : s.x, s.y == 0 ? 1 : s.y};
}

static void ContentAndView(const ScrollView& sv, Node* content, Node* view, Bounds& c, Bounds& v) {
    (void)sv;
    Rect vr = view->rect.WorldRect();
    Rect cr = content->rect.WorldRect();
    v = {vr.min, vr.max};
    c = {cr.min, cr.max};
    // A content smaller than the viewport is treated as viewport-sized, placed by its pivot.
    Vec2 size = c.Size(), viewSize = v.Size();
    // A content 60 wide in a viewport of 100 has 40 to spare: pivot 0 keeps its left edge and
    // extends the right by 40, pivot 0.5 adds 20 on both sides.
    Vec2 pivot = content->rect.pivot;
    if (size.x < viewSize.x) {
        float extra = viewSize.x - size.x;
        c.min.x -= extra * pivot.x;
        c.max.x += extra * (1 - pivot.x);
    }
    if (size.y < viewSize.y) {
        float extra = viewSize.y - size.y;
        c.min.y -= extra * pivot.y;
        c.max.y += extra * (1 - pivot.y);
    }
}

// The result is the correction to add, not the distance moved. With the viewport at 0..100 and the
// content at 10..210 there is a gap of 10 on the left, so offset.x is -10. The 0.001 margins keep
// rounding noise from waking the spring.
Vec2 ScrollView::CalculateOffset(Vec2 delta) const {
    Vec2 offset;
    if (!content || !View() || movementType == MovementType::Unrestricted) return offset;
    Bounds c, v;
    ContentAndView(*this, content, View(), c, v);
    Vec2 d = delta * ContentToCanvasScale();
    c.min += d;
    c.max += d;
    if (horizontal) {
        float minOffset = v.min.x - c.min.x;
        float maxOffset = v.max.x - c.max.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        float maxOffset = v.max.y - c.max.y;
        float minOffset = v.min.y - c.min.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset / ContentToCanvasScale();   // back to the content's own units
}

// An axis that may not scroll keeps its present coordinate, whatever the caller worked out for it.
void ScrollView::SetContentPosition(Vec2 anchored) {
    if (!content) return;
    Vec2& p = content->rect.anchoredPosition;
    if (horizontal) p.x = anchored.x;
    if (vertical) p.y = anchored.y;
}

Vec2 ScrollView::normalizedPosition() const {
    if (!content || !View()) return {};
    Bounds c, v;
    ContentAndView(*this, content, View(), c, v);
    Vec2 out;
    auto axis = [](float cMin, float cSize, float vMin, float vSize) {
        // With nothing hidden there is no range to divide by, so the answer is just one end or the
        // other.
        if (cSize <= vSize + 0.0001f) return vMin > cMin + 0.0001f ? 1.f : 0.f;
        // A content of 300 in a viewport of 100 hides 200; with its lower edge 200 below the
        // view's, this gives 1. An elastic pull can take the result outside 0..1.
        return (vMin - cMin) / (cSize - vSize);
    };
    out.x = axis(c.min.x, c.Size().x, v.min.x, v.Size().x);
    out.y = axis(c.min.y, c.Size().y, v.min.y, v.Size().y);
    return out;
}

void ScrollView::SetNormalizedPosition(Vec2 p) {
    SetHorizontalNormalizedPosition(p.x);
    SetVerticalNormalizedPosition(p.y);
}

void ScrollView::SetHorizontalNormalizedPosition(float x) {
    if (!content || !View()) return;
    Bounds c, v;
    ContentAndView(*this, content, View(), c, v);
    float hidden = c.Size().x - v.Size().x;
    // Inverse of normalizedPosition: with 200 hidden, x = 0.25 puts the content's left edge 50
    // before the view's.
    float wantMin = v.min.x - x * hidden;
    content->rect.anchoredPosition.x += (wantMin - c.min.x) / ContentToCanvasScale().x;
    // Leftover speed would carry the content away from the place just set. Listeners hear of the
    // move in the next LateUpdate.
    _velocity.x = 0;
}

void ScrollView::SetVerticalNormalizedPosition(float y) {
    if (!content || !View()) return;
    Bounds c, v;
    ContentAndView(*this, content, View(), c, v);
    float hidden = c.Size().y - v.Size().y;
    float wantMin = v.min.y - y * hidden;
    content->rect.anchoredPosition.y += (wantMin - c.min.y) / ContentToCanvasScale().y;
    _velocity.y = 0;
}

void ScrollView::BeginDrag(const PointerEventData& e) {
    if (!content || !enabled) return;
    _dragging = true;
    _pointerStart = e.position;
    _contentStart = content->rect.anchoredPosition;
    // Before the first LateUpdate, or just after cloning, there is no earlier position; starting
    // from here keeps the first measured velocity from including a jump.
    if (!_hasPrev) {
        _prevPosition = _contentStart;
        _hasPrev = true;
    }
    onBeginDrag.Invoke(e);
}

void ScrollView::Drag(const PointerEventData& e) {
    if (!_dragging || !content) return;
    // Measured from the start of the drag, not from the last event, so the rubber resistance is
    // not applied on top of itself.
    Vec2 pointerDelta = (e.position - _pointerStart) / ContentToCanvasScale();
    Vec2 position = _contentStart + pointerDelta;
    Vec2 offset = CalculateOffset(position - content->rect.anchoredPosition);
    // This puts the content exactly on the edge; the elastic branch then gives back a shortened
    // part of the pull. 100 too far in a viewport of 100 ends about 35.5 past the edge.
    position += offset;
    if (movementType == MovementType::Elastic) {
        Vec2 viewSize = View()->rect.WorldRect().Size() / ContentToCanvasScale();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewSize.y);
    }
    SetContentPosition(position);
    onDrag.Invoke(e);
}

void ScrollView::EndDrag(const PointerEventData& e) {
    if (!_dragging) return;
    // The velocity is left alone, since LateUpdate coasts on it from here.
    _dragging = false;
    onEndDrag.Invoke(e);
}

void ScrollView::Scroll(Vec2 notches) {
    if (!content || !enabled || _dragging) return;
    Vec2 delta = notches;
    // One notch up in a sideways list becomes delta.x = -1, which moves the content right by
    // scrollSensitivity and shows what lies to the left.
    if (!vertical && delta.x == 0) delta.x = -delta.y;
    Vec2 move{horizontal ? -delta.x * scrollSensitivity : 0, vertical ? -delta.y * scrollSensitivity : 0};
    Vec2 position = content->rect.anchoredPosition + move;
    // Elastic content is held at its edges here too, so the wheel does not set off the spring.
    if (movementType != MovementType::Unrestricted) position += CalculateOffset(position - content->rect.anchoredPosition);
    _velocity = {};
    SetContentPosition(position);
}

void ScrollView::LateUpdate(float dt) {
    if (!content || dt <= 0) return;
    Vec2 offset = CalculateOffset({0, 0});
    // While dragging, the pointer owns the position and neither spring nor coasting may touch it.
    if (!_dragging && (offset != Vec2{0, 0} || _velocity != Vec2{0, 0})) {
        Vec2 position = content->rect.anchoredPosition;
        float* pos[2] = {&position.x, &position.y};
        float* vel[2] = {&_velocity.x, &_velocity.y};
        float off[2] = {offset.x, offset.y};
        for (int axis = 0; axis < 2; ++axis) {
            // The spring goes first: an axis outside its edge is pulled back even when inertia is
            // off.
            if (movementType == MovementType::Elastic && off[axis] != 0) {
                float speed = *vel[axis];
                *pos[axis] = SmoothDamp(*pos[axis], *pos[axis] + off[axis], speed, elasticity, dt);
                // Speeds under one unit per second are dropped, otherwise the motion would fade
                // without ever ending.
                if (std::abs(speed) < 1) speed = 0;
                *vel[axis] = speed;
            } else if (inertia) {
                *vel[axis] *= std::pow(decelerationRate, dt);
                // The power of dt makes the slowdown independent of frame rate: at 0.135, half a
                // second keeps about 0.37 of the speed.
                if (std::abs(*vel[axis]) < 1) *vel[axis] = 0;
                *pos[axis] += *vel[axis] * dt;
            } else {
                *vel[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            // Coasting may have stepped past an edge in this frame, so the new position is tested
            // before it is stored.
            Vec2 clampOffset = CalculateOffset(position - content->rect.anchoredPosition);
            position += clampOffset;
        }
        if (!horizontal) _velocity.x = 0;
        if (!vertical) _velocity.y = 0;
        SetContentPosition(position);
    }
    const Vec2 now = content->rect.anchoredPosition;
    if (_dragging && inertia && _hasPrev) {
        Vec2 newVelocity = (now - _prevPosition) * (1 / dt);
        // Blending evens out jerky pointer input: a frame of 0.02 s takes over 20% of the new
        // speed, one of 0.1 s or longer all of it.
        float t = std::min(1.f, dt * 10);
        _velocity = {Lerp(_velocity.x, newVelocity.x, t), Lerp(_velocity.y, newVelocity.y, t)};
    }
    // Comparing with last frame's position also catches moves made by drags, the wheel and the
    // normalized setters. A first frame without movement refreshes the bars but sends no event.
    if (now != _prevPosition) {
        UpdateScrollbars();
        onValueChanged.Invoke(normalizedPosition());
    } else if (!_hasPrev) {
        UpdateScrollbars();
    }
    // `now` was read before the listeners ran, so a move made by a listener is reported in the
    // next frame.
    _prevPosition = now;
    _hasPrev = true;
}

void ScrollView::UpdateScrollbars() {
    if (!content || !View()) return;
    Bounds c, v;
    ContentAndView(*this, content, View(), c, v);
    Vec2 n = normalizedPosition();
    if (horizontalScrollbar) {
        // ContentAndView makes the content at least as long as the view, so the share is at most
        // 1: 100 of 300 gives a handle of a third.
        horizontalScrollbar->SetSize(c.Size().x > 0 ? v.Size().x / c.Size().x : 1);
        horizontalScrollbar->SetValue(n.x);
    }
    if (verticalScrollbar) {
        verticalScrollbar->SetSize(c.Size().y > 0 ? v.Size().y / c.Size().y : 1);
        verticalScrollbar->SetValue(n.y);
    }
}

void ScrollView::OnCloned(const std::unordered_map<const Node*, Node*>& copies) {
    // The copied pointers still name nodes of the source tree. They must be remapped before the
    // content's position is read below, or the clone would start from the original's place.
    content = RemapNode(content, copies);
    viewport = RemapNode(viewport, copies);
    horizontalScrollbar = RemapComponent(horizontalScrollbar, copies);
    verticalScrollbar = RemapComponent(verticalScrollbar, copies);
    _dragging = false;
    _hasPrev = false;
    _prevPosition = content ? content->rect.anchoredPosition : Vec2{};
}

} // namespace engine
