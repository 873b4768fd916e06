/*
 * Keeps a window of rows over a longer run of data indices. Create sizes the content for all
 * items, makes the rows and subscribes to the scroll view. Position changes then reach Recycle,
 * which turns the distance scrolled into NextItem or PreviousItem steps; a step either shifts the
 * spare-row counters or has RecycleItem move a row and refill it. With _centerOnItem set, the end
 * of a drag takes at most one step and CenterOnItem snaps the content. The row vector stays in
 * on-screen order, its last row showing _lastItemIndex.
 */
#include "game/menus/RecyclingList.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/routine/Routine.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/VerticalLayout.h"
#include "game/menus/ListItemBase.h"

namespace tessaly::AddComponent {

using engine::Vec2;

// A node that was copied along is swapped for its copy and any other is kept. Without this the
// copied list would scroll the original's content.
void List::OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) {
    auto remap = [&](engine::Node* n) -> engine::Node* {
        auto it = copies.find(n);
        return it == copies.end() ? n : it->second;
    };
    _viewport = remap(_viewport);
    _content = remap(_content);
    if (_scrollRect) {
        engine::Node* scrollNode = remap(_scrollRect->node());
        _scrollRect = scrollNode ? scrollNode->GetComponent<engine::ScrollView>() : nullptr;
    }
    _itemsList.reset();
    _subscribedTo = nullptr;
}

void List::Subscribe() {
    if (!_scrollRect || _subscribedTo == _scrollRect) return;
    _subscribedTo = _scrollRect;
    // The list and its scroll view live on one node, so the list outlives every notification.
    _scrollRect->onValueChanged.AddListener([this](Vec2) {
        if (!_centerOnItem) Recycle();
    });
    _scrollRect->onBeginDrag.AddListener([this](const engine::PointerEventData& e) { OnDragBegin(e); });
    _scrollRect->onEndDrag.AddListener([this](const engine::PointerEventData& e) { OnDragEnd(e); });
}

// Call Destroy before a second Create: emplace drops the old row pointers without destroying their
// nodes.
void List::Create(int items, ListItemBase& itemTemplate) {
    if (!_scrollRect || !_viewport || !_content) {
        engine::Log::Error("recycling list: scroll view, viewport or content not set; no rows made");
        return;
    }
    if (items < 0) items = 0;
    ++_generation;
    engine::RectTransform& content = _content->rect;
    ListItemBase& tmpl = itemTemplate;
    // An empty list has no gap either: its content is never shorter than nothing.
    auto length = [&](float size) { return items > 0 ? size * items + _spacing * (items - 1) : 0.f; };
    // Each case pins the content to its leading edge, so position 0 shows item 0. Ten items of 100
    // with a spacing of 10 give a length of 1000 + 90 = 1090. The zero on the other axis means the
    // parent's full extent, because the anchors stretch there.
    switch (_scrollOrientation) {
        case ScrollOrientation::VERTICAL: {
            _scrollRect->vertical = true;
            _scrollRect->horizontal = false;
            content.anchorMin = {0, 1};
            content.anchorMax = {1, 1};
            content.pivot = {0.5f, 1};
            // The template itself is resized, before its size is read, so that the rows copied
            // from it share the viewport's length.
            if (_fitItemToViewport) tmpl.SetSize({tmpl.Size().x, _viewport->rect.RectSize().y});
            _itemSize = tmpl.Size().y;
            content.sizeDelta = {0, length(_itemSize)};
            break;
        }
        case ScrollOrientation::HORIZONTAL: {
            _scrollRect->horizontal = true;
            _scrollRect->vertical = false;
            content.anchorMin = {0, 0};
            content.anchorMax = {0, 1};
            content.pivot = {0, 0.5f};
            if (_fitItemToViewport) tmpl.SetSize({_viewport->rect.RectSize().x, tmpl.Size().y});
            _itemSize = tmpl.Size().x;
            content.sizeDelta = {length(_itemSize), 0};
            break;
        }
    }
    if (_centerOnItem) _scrollRect->inertia = false;

    if (_itemSize <= 0) {
        engine::Log::Error("recycling list: the row template has no length along the scroll axis; no rows made");
        _itemsList.emplace();
        _itemsTotal = items;
        _itemsVisible = 0;
        _lastItemIndex = -1;
        _itemsToRecycleAfter = 0;
        Subscribe();
        return;
    }

    _itemsVisible = static_cast<int>(std::ceil(GetViewportSize() / _itemSize * static_cast<float>(_columns)));
    // Spare rows hide the moves. A viewport of 450 over rows of 100 in one column shows ceil(4.5)
    // = 5 rows, so 10 are made, or 7 when there are just 7 items. A single visible row asks for 5.
    int rows = _itemsVisible == 1 ? 5 : _itemsVisible < items ? 2 * _itemsVisible : _itemsVisible;
    if (rows > items) rows = items;
    if (rows < 0) rows = 0;

    _itemsList.emplace();
    _itemsList->reserve(static_cast<size_t>(rows));
    for (int index = 0; index < rows; ++index) {
        ListItemBase* row = CreateNewItem(tmpl, index, _itemSize);
        if (!row) break;
        row->onSelected = [this](ListItemBase& item) { HandleOnSelectedHandler(item); };
        // The index and the list entry are set before onItemLoaded runs, so the handler can read
        // the index or use RowShowing.
        row->SetIndex(index);
        _itemsList->push_back(row);
        if (onItemLoaded) onItemLoaded(*row);
    }
    // Counted again, because a failed CreateNewItem ends the loop early.
    rows = static_cast<int>(_itemsList->size());
    _itemsTotal = items;
    _lastItemIndex = rows - 1;
    _itemsToRecycleAfter = rows - _itemsVisible;
    Subscribe();
}

ListItemBase* List::CreateNewItem(ListItemBase& itemTemplate, int index, float dimension) {
    engine::Node* copy = engine::Node::Instantiate(itemTemplate.node(), _content);
    if (!copy) return nullptr;
    copy->rect.localRotation = 0;
    copy->rect.localScale = {1, 1};
    copy->SetActive(true);
    // The row's centre: index 2 with length 100 and spacing 10 gives 110 * 2 + 50 = 270, negated
    // in a vertical list, where later rows lie lower.
    float p = (_spacing + dimension) * static_cast<float>(index) + dimension * 0.5f;
    engine::RectTransform& r = copy->rect;
    switch (_scrollOrientation) {
        case ScrollOrientation::VERTICAL:
            r.anchorMin = {0, 1};
            r.anchorMax = {1, 1};
            r.anchoredPosition = {0, -p};
            r.SetOffsetMin({0, r.OffsetMin().y});
            r.SetOffsetMax({0, r.OffsetMax().y});
            break;
        case ScrollOrientation::HORIZONTAL:
            r.anchorMin = {0, 0};
            r.anchorMax = {0, 1};
            r.anchoredPosition = {p, 0};
            r.SetOffsetMin({r.OffsetMin().x, 0});
            r.SetOffsetMax({r.OffsetMax().x, 0});
            break;
    }
    auto* item = copy->GetComponent<ListItemBase>();
    if (!item) {
        engine::Log::Error("recycling list: the row template has no row view");
        engine::Node::Destroy(copy);
        return nullptr;
    }
    item->FindParts();
    return item;
}

void List::HandleOnSelectedHandler(ListItemBase& item) {
    if (onItemSelected) onItemSelected(item);
}

// The handler is copied first, so it can be cleared before the call. With `clear` it runs once and
// is gone.
void List::ItemLoaded(ListItemBase& item, bool clear) {
    if (!onItemLoaded) return;
    OnItemLoadedHandler handler = onItemLoaded;
    if (clear) onItemLoaded = nullptr;
    handler(item);
}

void List::ItemSelected(ListItemBase& item, bool clear) {
    if (!onItemSelected) return;
    OnItemSelectedHandler handler = onItemSelected;
    if (clear) onItemSelected = nullptr;
    handler(item);
}

float List::GetContentPosition() const {
    if (!_content) return 0;
    switch (_scrollOrientation) {
        case ScrollOrientation::VERTICAL: return _content->rect.anchoredPosition.y;
        case ScrollOrientation::HORIZONTAL: return _content->rect.anchoredPosition.x;
    }
    return 0;
}

float List::GetViewportSize() const {
    if (!_viewport) return 0;
    switch (_scrollOrientation) {
        case ScrollOrientation::VERTICAL: return _viewport->rect.RectSize().y;
        case ScrollOrientation::HORIZONTAL: return _viewport->rect.RectSize().x;
    }
    return 0;
}

float List::GetViewportSizeReverse() const {
    if (!_viewport) return 0;
    switch (_scrollOrientation) {
        case ScrollOrientation::VERTICAL: return _viewport->rect.RectSize().x;
        case ScrollOrientation::HORIZONTAL: return _viewport->rect.RectSize().y;
    }
    return 0;
}

// Moving on to later items raises the content's y but lowers its x, hence the opposite
// comparisons.
List::ScrollDirection List::GetScrollDirection() const {
    float position = GetContentPosition();
    switch (_scrollOrientation) {
        case ScrollOrientation::VERTICAL:
            return _lastPosition > position ? ScrollDirection::PREVIOUS : ScrollDirection::NEXT;
        case ScrollOrientation::HORIZONTAL:
            return _lastPosition < position ? ScrollDirection::PREVIOUS : ScrollDirection::NEXT;
    }
    return ScrollDirection::NEXT;
}

// Negative means towards later items on both axes: a falling x, or a rising y turned round by the
// minus.
float List::GetDragDelta(Vec2 initial, Vec2 current) const {
    switch (_scrollOrientation) {
        case ScrollOrientation::HORIZONTAL: return current.x - initial.x;
        case ScrollOrientation::VERTICAL: return -(current.y - initial.y);
    }
    return 0;
}

void List::Recycle() {
    float position = GetContentPosition();
    // -1 is the mark Destroy leaves: the first position seen after it becomes the baseline and
    // moves no row.
    if (_lastPosition == -1) {
        _lastPosition = position;
        return;
    }
    if (_itemSize <= 0) return;
    // The divisor is the row length alone; each step then accounts for a row and its gap.
    int steps = static_cast<int>(std::floor(std::abs(position - _lastPosition) / _itemSize));
    if (steps == 0) return;
    ScrollDirection direction = GetScrollDirection();
    const float step = _itemSize + _spacing;
    const bool vertical = _scrollOrientation == ScrollOrientation::VERTICAL;
    // In a vertical list with rows of 100 and a gap of 10, a move from 0 to 250 gives 2 steps and
    // leaves _lastPosition at 220, so the remaining 30 count towards a later call.
    for (int i = 0; i < steps; ++i) {
        if (direction == ScrollDirection::PREVIOUS) {
            PreviousItem();
            _lastPosition += vertical ? -step : step;
        } else {
            NextItem();
            _lastPosition += vertical ? step : -step;
        }
    }
}

// With 10 rows and 5 visible, half is 2. From the start, two steps just shift the counters from 0
// and 5 to 2 and 3; the third moves the first row to index 10, and the counters stand still while
// rows move. The index rises before RecycleItem, which gives it to the moved row.
void List::NextItem() {
    int rows = _itemsList ? static_cast<int>(_itemsList->size()) : 0;
    int half = (rows - _itemsVisible) / 2;
    if (_itemsToRecycleBefore >= half && _lastItemIndex < _itemsTotal - 1) {
        _lastItemIndex += 1;
        RecycleItem(ScrollDirection::NEXT);
    } else {
        _itemsToRecycleBefore += 1;
        _itemsToRecycleAfter -= 1;
    }
}

void List::PreviousItem() {
    int rows = _itemsList ? static_cast<int>(_itemsList->size()) : 0;
    int half = (rows - _itemsVisible) / 2;
    // When _lastItemIndex equals rows - 1 the first row already shows index 0, so nothing moves
    // back. The index drops after RecycleItem, which counts from the old value: 10 - 10 rows gives
    // index 0.
    if (_itemsToRecycleAfter >= half && _lastItemIndex > rows - 1) {
        RecycleItem(ScrollDirection::PREVIOUS);
        _lastItemIndex -= 1;
    } else {
        _itemsToRecycleBefore -= 1;
        _itemsToRecycleAfter += 1;
    }
}

void List::RecycleItem(ScrollDirection direction) {
    if (!_itemsList || _itemsList->empty()) return;
    std::vector<ListItemBase*>& rows = *_itemsList;
    const int count = static_cast<int>(rows.size());
    ListItemBase* first = rows.front();
    ListItemBase* last = rows.back();
    const float step = _itemSize + _spacing;
    const bool horizontal = _scrollOrientation == ScrollOrientation::HORIZONTAL;
    ListItemBase* moved = nullptr;
    // The moved row lands one step beyond the far end. The vector must change with it, since the
    // next move takes its front and back as the outermost rows.
    if (direction == ScrollDirection::NEXT) {
        moved = first;
        moved->SetPosition(horizontal ? Vec2{last->Position().x + step, first->Position().y}
                                      : Vec2{first->Position().x, last->Position().y - step});
        moved->SetIndex(_lastItemIndex);
        moved->node()->SetAsLastSibling();
        rows.erase(rows.begin());
        rows.push_back(moved);
    } else {
        moved = last;
        moved->SetPosition(horizontal ? Vec2{first->Position().x - step, last->Position().y}
                                      : Vec2{last->Position().x, first->Position().y + step});
        moved->SetIndex(_lastItemIndex - count);
        moved->node()->SetAsFirstSibling();
        rows.pop_back();
        rows.insert(rows.begin(), moved);
    }
    if (onItemLoaded) onItemLoaded(*moved);
    ForceLayoutRebuild(*moved);
}

// The refilled row is laid out at once, so it is drawn right in this frame.
void List::ForceLayoutRebuild(ListItemBase& moved) {
    std::vector<engine::Node*> stack{moved.node()};
    std::vector<engine::VerticalLayout*> layouts;
    while (!stack.empty()) {
        engine::Node* n = stack.back();
        stack.pop_back();
        if (auto* layout = n->GetComponent<engine::VerticalLayout>()) layouts.push_back(layout);
        for (auto& child : n->children()) stack.push_back(child.get());
    }
    // Parents enter the list before their descendants, so walking it backwards applies inner
    // layouts before the outer ones that hold them.
    for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) (*it)->Apply();
}

void List::OnDragBegin(const engine::PointerEventData& eventData) {
    if (!_centerOnItem) return;
    _dragInitialPosition = eventData.position;
}

void List::OnDragEnd(const engine::PointerEventData& eventData) {
    if (!_centerOnItem) return;
    float delta = GetDragDelta(_dragInitialPosition, eventData.position);
    // With rows of 400 and a factor of 0.5 a drag must exceed 200. A shorter drag, or one past
    // either end, changes no index, and the snap below brings the same item back.
    if (_itemsList && std::abs(delta) > _itemSize * _changeItemDragFactor) {
        if (delta < 0 && _currentItemIndex < _itemsTotal - 1) {
            NextItem();
            _currentItemIndex += 1;
        } else if (delta > 0 && _currentItemIndex > 0) {
            _currentItemIndex -= 1;
            PreviousItem();
        }
    }
    CenterOnItem(_currentItemIndex);
}

namespace {
// `generation` is the value when the snap was queued, while `current` points at the list's live
// counter; a difference means the rows were replaced meanwhile. Index 3 with length 400 and
// spacing 20 gives an offset of 1260, used as x -1260 or y 1260.
engine::Routine SnapAtEndOfFrame(List* list, int index, unsigned generation, const unsigned* current,
                                 engine::Node* content) {
    co_await engine::EndOfFrame{};
    if (generation != *current) co_return;
    if (!list->items() || list->items()->empty()) co_return;
    float offset = static_cast<float>(index) * (list->itemSize() + list->_spacing);
    if (list->_scrollOrientation == List::ScrollOrientation::HORIZONTAL)
        content->rect.anchoredPosition = {-offset, 0};
    else
        content->rect.anchoredPosition = {0, offset};
    if (list->_scrollRect) list->_scrollRect->StopMovement();
}
} // namespace

void List::CenterOnItem(int index) {
    if (!_content) return;
    // Owned by the list's node, so a snap never outlives its list.
    StartRoutine(SnapAtEndOfFrame(this, index, _generation, &_generation, _content));
}

void List::Destroy() {
    ++_generation;
    if (_scrollRect) {
        // The scroll position is reset before _lastPosition and the counters, so whatever Recycle
        // does in response is overwritten below.
        _scrollRect->SetVerticalNormalizedPosition(1);
        _scrollRect->SetHorizontalNormalizedPosition(0);
    }
    if (_itemsList)
        for (ListItemBase* row : *_itemsList) engine::Node::Destroy(row->node());
    _itemsList.reset();
    _lastPosition = -1;
    // A later Create starts from the first item, as a fresh list does.
    _itemsToRecycleBefore = 0;
    _itemsToRecycleAfter = 0;
    _currentItemIndex = 0;
    _lastItemIndex = 0;
    _itemsTotal = 0;
}

ListItemBase* List::RowShowing(int index) const {
    if (!_itemsList) return nullptr;
    for (ListItemBase* row : *_itemsList)
        if (row->Index() == index) return row;
    return nullptr;
}

} // namespace tessaly::AddComponent
