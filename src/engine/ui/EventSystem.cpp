#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/routine/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/render/RectMask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/VerticalLayout.h"
#include "engine/ui/WidgetUpkeep.h"

namespace engine {

const Component::Roles& RolesOf(const Component* c) {
    Component::Roles& roles = c->roles;
    if (!roles.known) {
        auto* self = const_cast<Component*>(c);
        roles.upkeep = dynamic_cast<WidgetUpkeep*>(self);
        roles.graphic = dynamic_cast<const Graphic*>(c);
        roles.mask = dynamic_cast<const RectMask*>(c);
        roles.known = true;
    }
    return roles;
}

void EventSystem::Reset() { _pointers.clear(); }

namespace {

bool Intersect(const Rect& a, const Rect& b, Rect& out) {
    out = {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)}, {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
    return out.min.x <= out.max.x && out.min.y <= out.max.y;
}

bool IsHitTarget(const Node* node) {
    for (auto& c : node->components())
        if (const Graphic* g = RolesOf(c.get()).graphic; g && g->enabled && g->raycastTarget) return true;
    return false;
}

const RectMask* MaskOf(const Node* node) {
    for (auto& c : node->components())
        if (const RectMask* mask = RolesOf(c.get()).mask) return mask;
    return nullptr;
}

void Collect(const Node* node, Vec2 point, const Rect* clip, std::vector<Node*>& hits) {
    if (!node->activeSelf() || node->isDestroyed()) return;
    if (IsHitTarget(node)) {
        Rect r = node->rect.WorldRect();
        if (r.Contains(point) && (!clip || clip->Contains(point))) hits.push_back(const_cast<Node*>(node));
    }
    Rect childClip;
    const Rect* next = clip;
    if (const RectMask* mask = MaskOf(node); mask && mask->enabled) {
        Rect own = node->rect.WorldRect();
        if (clip) {
            if (!Intersect(*clip, own, childClip)) return;
        } else {
            childClip = own;
        }
        if (!childClip.Contains(point)) return;   // nothing below can be hit here
        next = &childClip;
    }
    for (auto& child : node->children()) Collect(child.get(), point, next, hits);
}

template <class T>
T* InParents(Node* node) {
    for (Node* n = node; n; n = n->parent())
        if (auto* c = n->GetComponent<T>(); c && c->enabled) return c;
    return nullptr;
}

// Whether `target` is `node` or below it (the pointer alone is compared: it may be freed).
bool InTree(const Node* node, const Node* target) {
    if (node == target) return true;
    for (auto& child : node->children())
        if (InTree(child.get(), target)) return true;
    return false;
}

} // namespace

std::vector<Node*> EventSystem::RaycastAll(Vec2 point) {
    std::vector<Node*> hits;
    for (auto& root : World::roots()) Collect(root.get(), point, nullptr, hits);
    std::reverse(hits.begin(), hits.end());   // drawn last = on top
    return hits;
}

Node* EventSystem::RaycastTop(Vec2 point) {
    auto hits = RaycastAll(point);
    return hits.empty() ? nullptr : hits.front();
}

EventSystem::Pointer* EventSystem::Find(int fingerId) {
    for (auto& p : _pointers)
        if (p.fingerId == fingerId) return &p;
    return nullptr;
}

void EventSystem::ProcessTouches() {
    // A pressed element may have been destroyed since the last frame: forget it.
    if (!_pointers.empty()) {
        auto live = [](const Node* node) {
            for (auto& root : World::roots())
                if (InTree(root.get(), node)) return true;
            return false;
        };
        for (auto& p : _pointers) {
            if (p.pressed && !live(p.pressed)) p.pressed = nullptr;
            if (p.button && !live(p.button->node())) p.button = nullptr;
            if (p.scroll && !live(p.scroll->node())) {
                p.scroll = nullptr;
                p.dragging = false;
            }
        }
    }

    if (const Input::Wheel& wheel = Input::wheel(); wheel.delta != Vec2{0, 0})
        if (Node* top = RaycastTop(wheel.position))
            if (ScrollView* scroll = InParents<ScrollView>(top)) scroll->Scroll(wheel.delta);

    for (const Touch& t : Input::touches()) {
        PointerEventData e;
        e.fingerId = t.fingerId;
        e.position = t.position;
        e.delta = t.deltaPosition;
        switch (t.phase) {
            case TouchPhase::Began: {
                std::erase_if(_pointers, [&](const Pointer& p) { return p.fingerId == t.fingerId; });
                Pointer p;
                p.fingerId = t.fingerId;
                p.pressed = RaycastTop(t.position);
                p.pressPosition = t.position;
                p.lastPosition = t.position;
                if (p.pressed) {
                    Button* b = InParents<Button>(p.pressed);
                    if (b && b->interactable) {
                        p.button = b;
                        b->_pressed = true;
                    }
                    p.scroll = InParents<ScrollView>(p.pressed);
                    if (p.scroll) p.scroll->StopMovement();   // a touch catches a moving list
                }
                _pointers.push_back(p);
                break;
            }
            case TouchPhase::Moved:
            case TouchPhase::Stationary: {
                Pointer* p = Find(t.fingerId);
                if (!p) break;
                e.pressPosition = p->pressPosition;
                if (!p->dragging && p->scroll) {
                    Vec2 d = t.position - p->pressPosition;
                    if (d.x * d.x + d.y * d.y >= DRAG_THRESHOLD * DRAG_THRESHOLD) {
                        p->dragging = true;
                        p->eligibleForClick = false;
                        if (p->button) p->button->_pressed = false;
                        p->scroll->BeginDrag(e);
                    }
                }
                if (p->dragging && p->scroll) {
                    if (t.phase == TouchPhase::Moved) p->scroll->Drag(e);
                } else if (p->button) {
                    // Shown pressed only while the finger is still over the button.
                    Node* top = RaycastTop(t.position);
                    p->button->_pressed = top && InParents<Button>(top) == p->button;
                }
                p->lastPosition = t.position;
                break;
            }
            case TouchPhase::Ended:
            case TouchPhase::Canceled: {
                Pointer* p = Find(t.fingerId);
                if (!p) break;
                e.pressPosition = p->pressPosition;
                if (p->dragging && p->scroll) {
                    if (t.position != p->lastPosition) p->scroll->Drag(e);
                    p->scroll->EndDrag(e);
                }
                Button* clicked = nullptr;
                if (t.phase == TouchPhase::Ended && p->eligibleForClick && p->button) {
                    Node* top = RaycastTop(t.position);
                    if (top && InParents<Button>(top) == p->button && p->button->interactable) clicked = p->button;
                }
                if (p->button) p->button->_pressed = false;
                std::erase_if(_pointers, [&](const Pointer& q) { return q.fingerId == t.fingerId; });
                if (clicked) clicked->Click();
                break;
            }
        }
    }
}

namespace {

struct Widgets {
    std::vector<VerticalLayout*> layouts;
    std::vector<ScrollView*> scrolls;
    std::vector<Animator*> animators;
    std::vector<Slider*> sliders;
    std::vector<Scrollbar*> scrollbars;
    std::vector<Button*> buttons;
};

void Gather(Node* node, Widgets& w) {
    if (!node->activeSelf() || node->isDestroyed()) return;
    for (auto& c : node->components()) {
        Component* comp = c.get();
        if (!comp->enabled) continue;
        WidgetUpkeep* upkeep = RolesOf(comp).upkeep;
        if (!upkeep) continue;
        switch (upkeep->upkeepKind()) {
            case WidgetUpkeep::Kind::Layout: w.layouts.push_back(static_cast<VerticalLayout*>(comp)); break;
            case WidgetUpkeep::Kind::Scroll: w.scrolls.push_back(static_cast<ScrollView*>(comp)); break;
            case WidgetUpkeep::Kind::Animator: w.animators.push_back(static_cast<Animator*>(comp)); break;
            case WidgetUpkeep::Kind::Slider: w.sliders.push_back(static_cast<Slider*>(comp)); break;
            case WidgetUpkeep::Kind::Scrollbar: w.scrollbars.push_back(static_cast<Scrollbar*>(comp)); break;
            case WidgetUpkeep::Kind::Button: w.buttons.push_back(static_cast<Button*>(comp)); break;
        }
    }
    for (auto& child : node->children()) Gather(child.get(), w);
}

} // namespace

void EventSystem::UpdateWidgets() {
    // Kept from frame to frame so the pass allocates nothing once the lists have grown.
    static Widgets w;
    w.layouts.clear();
    w.scrolls.clear();
    w.animators.clear();
    w.sliders.clear();
    w.scrollbars.clear();
    w.buttons.clear();
    for (auto& root : World::roots()) Gather(root.get(), w);
    // Inner stacks first, so an outer stack sees their fitted heights, then outer to inner again
    // so inner stacks see the widths the outer ones gave them.
    for (auto it = w.layouts.rbegin(); it != w.layouts.rend(); ++it) (*it)->Apply();
    for (auto* l : w.layouts) l->Apply();
    for (auto* s : w.scrolls) s->LateUpdate(Time::unscaledDeltaTime);
    for (auto* a : w.animators) a->Advance(Time::deltaTime);
    for (auto* s : w.sliders) s->UpdateVisuals();
    for (auto* s : w.scrollbars) s->UpdateVisuals();
    for (auto* b : w.buttons) b->UpdateTint();
}

} // namespace engine
