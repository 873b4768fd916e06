#include "engine/core/RectTransform.h"

#include "engine/core/Node.h"

namespace engine {

Rect RectTransform::ParentLocalRect() const {
    if (_node && _node->parent()) return _node->parent()->rect.LocalRect();
    return Rect{{0, 0}, CanvasSize()};
}

Vec2 RectTransform::RectSize() const {
    return (anchorMax - anchorMin) * ParentLocalRect().Size() + sizeDelta;
}

Rect RectTransform::LocalRect() const {
    Vec2 size = RectSize();
    Vec2 min = Vec2{0, 0} - pivot * size;
    return Rect{min, min + size};
}

Vec2 RectTransform::LocalPosition() const {
    Rect parent = ParentLocalRect();
    Vec2 parentSize = parent.Size();
    Vec2 aMin = parent.min + anchorMin * parentSize;
    Vec2 aMax = parent.min + anchorMax * parentSize;
    return aMin + (aMax - aMin) * pivot + anchoredPosition;
}

void RectTransform::SetLocalPosition(Vec2 p) {
    anchoredPosition += p - LocalPosition();
}

Vec2 RectTransform::OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }

Vec2 RectTransform::OffsetMax() const { return anchoredPosition + sizeDelta * (Vec2{1, 1} - pivot); }

void RectTransform::SetOffsetMin(Vec2 v) {
    Vec2 offset = v - OffsetMin();
    sizeDelta -= offset;
    anchoredPosition += offset * (Vec2{1, 1} - pivot);
}

void RectTransform::SetOffsetMax(Vec2 v) {
    Vec2 offset = v - OffsetMax();
    sizeDelta += offset;
    anchoredPosition += offset * pivot;
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

Vec2 RectTransform::WorldScale() const {
    Vec2 s = localScale;
    for (Node* p = _node ? _node->parent() : nullptr; p; p = p->parent()) s = s * p->rect.localScale;
    return s;
}

Vec2 RectTransform::WorldPosition() const {
    Node* parent = _node ? _node->parent() : nullptr;
    if (!parent) return LocalPosition();
    return parent->rect.WorldPosition() + LocalPosition() * parent->rect.WorldScale();
}

void RectTransform::SetWorldPosition(Vec2 p) {
    Node* parent = _node ? _node->parent() : nullptr;
    if (!parent) {
        SetLocalPosition(p);
        return;
    }
    Vec2 scale = parent->rect.WorldScale();
    if (scale.x == 0 || scale.y == 0) return;   // a collapsed parent has no inverse
    SetLocalPosition((p - parent->rect.WorldPosition()) / scale);
}

Rect RectTransform::WorldRect() const {
    Vec2 position = WorldPosition();
    Vec2 scale = WorldScale();
    Rect local = LocalRect();
    Vec2 a = position + local.min * scale;
    Vec2 b = position + local.max * scale;
    return Rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

} // namespace engine
