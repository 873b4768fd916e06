#include "game/menus/ListItemBase.h"

#include "engine/core/Node.h"

namespace tessaly {

engine::RectTransform& ListItemBase::rectTransform() const { return node()->rect; }

engine::Vec2 ListItemBase::Size() const { return node()->rect.RectSize(); }

// The size as laid out: a row stretched across its parent keeps its anchors and gets the
// difference in its size delta.
void ListItemBase::SetSize(engine::Vec2 size) { node()->rect.sizeDelta += size - node()->rect.RectSize(); }

engine::Vec2 ListItemBase::Position() const { return node()->rect.anchoredPosition; }

void ListItemBase::SetPosition(engine::Vec2 position) { node()->rect.anchoredPosition = position; }

void ListItemBase::Selected(bool clear) {
    if (!onSelected) return;
    OnSelectedHandler handler = onSelected;
    if (clear) onSelected = nullptr;
    handler(*this);
}

} // namespace tessaly
