#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiEvent.h"

namespace engine {
class Node;
class ScrollView;
}

namespace tessaly {

class ListItemBase;

namespace AddComponent {

// A scrolling list that shows any number of data items with a small fixed set of rows. The
// engine's scroll view drags, clamps and springs the content; the list lays the content and the
// rows out, and when a row leaves the visible area at one end it moves it to the other end, gives
// it a new data index and asks the owner (onItemLoaded) to fill it. Rows are made from a
// template by Create and never while scrolling.
//
// Pager mode (centerOnItem): the list moves by exactly one item per drag longer than
// changeItemDragFactor of a row and snaps the content to that item.
//
// Put it on the scroll view's node, set the configuration, then call Create once the data is
// known. Everything runs on the main thread.
class List : public engine::Cloneable<List, engine::Behaviour> {
public:
    enum class ScrollOrientation { HORIZONTAL = 0, VERTICAL = 1 };
    enum class ScrollDirection { NEXT = 0, PREVIOUS = 1 };

    using OnItemLoadedHandler = std::function<void(ListItemBase& item)>;
    using OnItemSelectedHandler = std::function<void(ListItemBase& item)>;

    OnItemLoadedHandler onItemLoaded;
    OnItemSelectedHandler onItemSelected;

    // Configuration.
    engine::ScrollView* _scrollRect = nullptr;
    engine::Node* _viewport = nullptr;
    engine::Node* _content = nullptr;
    ScrollOrientation _scrollOrientation = ScrollOrientation::VERTICAL;
    float _spacing = 0;
    bool _fitItemToViewport = false;
    bool _centerOnItem = false;
    float _changeItemDragFactor = 0.5f;

    // Lays the content out for `items` data items and makes the rows from `itemTemplate` (an
    // object of the caller's that is never shown itself). Set onItemLoaded first.
    void Create(int items, ListItemBase& itemTemplate);
    // One row for data index `index`, `dimension` long along the scroll axis.
    ListItemBase* CreateNewItem(ListItemBase& itemTemplate, int index, float dimension);

    void HandleOnSelectedHandler(ListItemBase& item);
    void ItemLoaded(ListItemBase& item, bool clear);
    void ItemSelected(ListItemBase& item, bool clear);

    // The recycling steps: Recycle runs on every position change of the scroll view (outside
    // pager mode) and moves as many rows as whole row lengths were scrolled.
    void Recycle();
    void NextItem();
    void PreviousItem();
    void RecycleItem(ScrollDirection direction);

    // Pager mode: wired to the scroll view's begin-drag and end-drag events.
    void OnDragBegin(const engine::PointerEventData& eventData);
    void OnDragEnd(const engine::PointerEventData& eventData);
    // Puts item `index` at the leading edge of the content area at the end of this frame.
    void CenterOnItem(int index);

    // Removes every row and scrolls back to the start; the list is empty until the next Create.
    void Destroy();
    void setColumnsCount(int columns) { _columns = columns; }

    float GetContentPosition() const;
    float GetViewportSize() const;
    float GetViewportSizeReverse() const;
    ScrollDirection GetScrollDirection() const;
    float GetDragDelta(engine::Vec2 initial, engine::Vec2 current) const;

    // State, for the owner and tests.
    const std::optional<std::vector<ListItemBase*>>& items() const { return _itemsList; }
    float itemSize() const { return _itemSize; }
    float lastPosition() const { return _lastPosition; }
    int itemsTotal() const { return _itemsTotal; }
    int itemsVisible() const { return _itemsVisible; }
    int itemsToRecycleBefore() const { return _itemsToRecycleBefore; }
    int itemsToRecycleAfter() const { return _itemsToRecycleAfter; }
    int currentItemIndex() const { return _currentItemIndex; }
    int lastItemIndex() const { return _lastItemIndex; }
    int columns() const { return _columns; }
    // The row that shows data index `index`, or null when none does.
    ListItemBase* RowShowing(int index) const;

    // A copy of a configured list starts without rows and without a subscription.
    void OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) override;

private:
    void Subscribe();
    void ForceLayoutRebuild(ListItemBase& moved);

    std::optional<std::vector<ListItemBase*>> _itemsList;
    float _itemSize = 0;
    float _lastPosition = 0;
    int _itemsTotal = 0;
    int _itemsVisible = 0;
    int _itemsToRecycleBefore = 0;
    int _itemsToRecycleAfter = 0;
    int _currentItemIndex = 0;
    int _lastItemIndex = 0;
    engine::Vec2 _dragInitialPosition;
    int _columns = 1;
    // The scroll view whose notifications this list listens to: subscribing again to the same one
    // (a Create after Destroy) adds nothing.
    engine::ScrollView* _subscribedTo = nullptr;
    // Bumped by every Create and Destroy, so a snap queued for an earlier set of rows is dropped.
    unsigned _generation = 0;
};

} // namespace AddComponent
} // namespace tessaly
