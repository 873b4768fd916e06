#include "game/shell/TextScroller.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Remap.h"
#include "engine/ui/ScrollView.h"

namespace tessaly {

void TextScroller::Update() {
    if (!view || !label || !view->content) return;
    engine::Node* box = view->viewport ? view->viewport : view->node();
    const engine::Vec2 boxSize = box->rect.RectSize();
    if (label->text() == _fitted && boxSize.x == _fittedWidth) return;
    _fitted = label->text();
    _fittedWidth = boxSize.x;
    // The label fills the content, so it wraps at the box's width.
    const float textHeight = label->PreferredSize().y;
    view->content->rect.sizeDelta.y = std::max(boxSize.y, textHeight);
    view->StopMovement();
    view->SetVerticalNormalizedPosition(1);
}

void TextScroller::OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) {
    view = engine::RemapComponent(view, copies);
    label = engine::RemapComponent(label, copies);
}

} // namespace tessaly
