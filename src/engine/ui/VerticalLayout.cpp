#include "engine/ui/VerticalLayout.h"

#include "engine/core/Node.h"

namespace engine {

void VerticalLayout::Apply() {
    if (!_node) return;
    float cursor = paddingTop;   // distance from the top edge
    int placed = 0;
    for (auto& child : _node->children()) {
        if (!child->activeSelf()) continue;
        RectTransform& r = child->rect;
        const Vec2 size = r.RectSize();
        if (childControlWidth) {
            r.anchorMin.x = 0;
            r.anchorMax.x = 1;
            r.sizeDelta.x = -(paddingLeft + paddingRight);
            r.anchoredPosition.x = paddingLeft + r.sizeDelta.x * r.pivot.x;
        } else {
            r.anchorMin.x = 0;
            r.anchorMax.x = 0;
            r.sizeDelta.x = size.x;
            r.anchoredPosition.x = paddingLeft + size.x * r.pivot.x;
        }
        r.anchorMin.y = 1;
        r.anchorMax.y = 1;
        r.sizeDelta.y = size.y;
        r.anchoredPosition.y = -cursor - size.y * (1 - r.pivot.y);
        cursor += size.y + spacing;
        ++placed;
    }
    if (fitContentHeight) {
        float total = (placed > 0 ? cursor - spacing : cursor) + paddingBottom;
        RectTransform& own = _node->rect;
        float stretched = own.RectSize().y - own.sizeDelta.y;   // the part the anchors give
        own.sizeDelta.y = total - stretched;
    }
}

} // namespace engine
