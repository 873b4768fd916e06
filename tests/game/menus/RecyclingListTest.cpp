// The recycling list on the headless host: row counts, when rows move and which index they get,
// both ends of the data, jumps, pager mode, Destroy and its one subscription, both orientations,
// and a real drag and fling through the event system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/Node.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiFactory.h"
#include "game/menus/ListItemBase.h"
#include "game/menus/RecyclingList.h"

using namespace tessaly;
using engine::Vec2;
using List = AddComponent::List;

namespace {

class RecyclingListTest : public ::testing::Test {
protected:
    void TearDown() override { engine::Engine::Reset(); }

    // A list whose viewport is `viewport` long along the axis, with rows `row` long.
    List* Make(List::ScrollOrientation orientation, float viewport, float row, float spacing = 0,
               bool pager = false) {
        const bool vertical = orientation == List::ScrollOrientation::VERTICAL;
        Vec2 size = vertical ? Vec2{600, viewport} : Vec2{viewport, 300};
        engine::ScrollView* sv = engine::ui::MakeScrollView("List", nullptr, {0, 0}, size, vertical, {0, 0, 0, 1});
        sv->movementType = engine::ScrollView::MovementType::Unrestricted;
        sv->inertia = false;
        List* list = sv->node()->AddComponent<List>();
        list->_scrollRect = sv;
        list->_viewport = sv->viewport;
        list->_content = sv->content;
        list->_scrollOrientation = orientation;
        list->_spacing = spacing;
        list->_centerOnItem = pager;
        list->_changeItemDragFactor = 0.5f;
        engine::Node* t = engine::ui::MakeNode("Row", sv->node(), {0, 0}, vertical ? Vec2{600, row} : Vec2{row, 300});
        engine::ui::AddImage(t, nullptr, {1, 1, 1, 1});
        tmpl = t->AddComponent<ListItemBase>();
        t->SetActive(false);
        list->onItemLoaded = [this](ListItemBase& item) { loaded.push_back(item.Index()); };
        return list;
    }

    static std::vector<int> Indices(const List& list) {
        std::vector<int> out;
        for (ListItemBase* row : *list.items()) out.push_back(row->Index());
        return out;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i) out.push_back(i);
        return out;
    }
    // Moves the content and lets the scroll view report the change, as a drag would.
    void ScrollTo(List* list, float position) {
        Vec2& p = list->_content->rect.anchoredPosition;
        if (list->_scrollOrientation == List::ScrollOrientation::VERTICAL) p.y = position;
        else p.x = position;
        host.Step();
    }
    // Every row sits where its data index belongs, in display order.
    static void ExpectRowsMatchIndices(const List& list, float row, float spacing) {
        const bool vertical = list._scrollOrientation == List::ScrollOrientation::VERTICAL;
        int previous = -1;
        for (ListItemBase* item : *list.items()) {
            float p = (row + spacing) * static_cast<float>(item->Index()) + row * 0.5f;
            if (vertical) {
                EXPECT_FLOAT_EQ(item->Position().y, -p) << "index " << item->Index();
            } else {
                EXPECT_FLOAT_EQ(item->Position().x, p) << "index " << item->Index();
            }
            if (previous >= 0) {
                EXPECT_EQ(item->Index(), previous + 1);
            }
            previous = item->Index();
        }
    }

    engine::HeadlessHost host{60};
    ListItemBase* tmpl = nullptr;
    std::vector<int> loaded;
};

TEST_F(RecyclingListTest, RowCountFollowsTheVisibleCount) {
    struct Case {
        int items;
        float viewport;
        float row;
        int visible;
        int rows;
        int columns = 1;
    };
    const Case cases[] = {
        {100, 600, 100, 6, 12},   // twice the visible rows
        {100, 600, 100, 12, 24, 2},   // the column count multiplies the visible rows
        {100, 650, 100, 7, 14},   // a partly visible row counts
        {6, 600, 100, 6, 6},      // no more items than fit: one row each
        {4, 600, 100, 6, 4},
        {100, 100, 100, 1, 5},    // one row fills the viewport: five rows
        {3, 100, 100, 1, 3},
        {0, 600, 100, 6, 0},
    };
    for (const Case& c : cases) {
        List* list = Make(List::ScrollOrientation::VERTICAL, c.viewport, c.row);
        EXPECT_EQ(list->columns(), 1);
        list->setColumnsCount(c.columns);
        loaded.clear();
        list->Create(c.items, *tmpl);
        SCOPED_TRACE(testing::Message() << c.items << " items, viewport " << c.viewport);
        EXPECT_EQ(list->itemsVisible(), c.visible);
        ASSERT_TRUE(list->items().has_value());
        EXPECT_EQ(static_cast<int>(list->items()->size()), c.rows);
        EXPECT_EQ(Indices(*list), Range(0, c.rows - 1));
        EXPECT_EQ(loaded, Range(0, c.rows - 1));
        EXPECT_EQ(list->lastItemIndex(), c.rows - 1);
        EXPECT_EQ(list->itemsToRecycleAfter(), c.rows - c.visible);
        EXPECT_EQ(list->itemsToRecycleBefore(), 0);
        EXPECT_EQ(list->_content->childCount(), c.rows);
        EXPECT_FLOAT_EQ(list->_content->rect.sizeDelta.y, c.row * static_cast<float>(c.items));
        engine::Node::Destroy(list->node());
        host.Step();
    }
}

TEST_F(RecyclingListTest, RowsAreLaidOutAlongTheAxisAndSpanTheContent) {
    List* list = Make(List::ScrollOrientation::VERTICAL, 600, 100, 20);
    list->Create(100, *tmpl);
    EXPECT_FLOAT_EQ(list->_content->rect.sizeDelta.y, 100 * 100 + 20 * 99);
    ExpectRowsMatchIndices(*list, 100, 20);
    for (ListItemBase* row : *list->items()) {
        EXPECT_FLOAT_EQ(row->Size().x, 600);   // the content's width
        EXPECT_FLOAT_EQ(row->Size().y, 100);
        EXPECT_TRUE(row->node()->activeSelf());
    }
    EXPECT_FALSE(tmpl->node()->activeSelf());   // the template itself is never shown

    // A row's selection reaches the list's owner; with `clear` the row forgets its handler.
    std::vector<int> selected;
    list->onItemSelected = [&](ListItemBase& item) { selected.push_back(item.Index()); };
    ListItemBase* third = (*list->items())[2];
    third->Selected(false);
    third->Selected(true);
    third->Selected(false);
    EXPECT_EQ(selected, (std::vector<int>{2, 2}));
    list->ItemSelected(*third, true);
    list->ItemSelected(*third, false);
    EXPECT_EQ(selected, (std::vector<int>{2, 2, 2}));
    loaded.clear();
    list->ItemLoaded(*third, false);
    EXPECT_EQ(loaded, std::vector<int>{2});
}

TEST_F(RecyclingListTest, ForwardScrollMovesTheTopRowOnlyOnceHalfTheSpareRowsLieBehind) {
    List* list = Make(List::ScrollOrientation::VERTICAL, 600, 100);
    list->Create(100, *tmpl);
    loaded.clear();
    for (int rowsScrolled = 1; rowsScrolled <= 3; ++rowsScrolled) {
        ScrollTo(list, 100.f * static_cast<float>(rowsScrolled));
        EXPECT_EQ(Indices(*list), Range(0, 11)) << rowsScrolled;
        EXPECT_EQ(list->itemsToRecycleBefore(), rowsScrolled);
        EXPECT_EQ(list->itemsToRecycleAfter(), 6 - rowsScrolled);
    }
    EXPECT_TRUE(loaded.empty());
    ScrollTo(list, 400);
    EXPECT_EQ(Indices(*list), Range(1, 12));
    EXPECT_EQ(loaded, std::vector<int>{12});
    EXPECT_EQ(list->items()->back()->node()->GetSiblingIndex(), list->_content->childCount() - 1);
    ScrollTo(list, 500);
    EXPECT_EQ(Indices(*list), Range(2, 13));
    EXPECT_EQ(list->itemsToRecycleBefore(), 3);   // the spare counters stay while rows move
    ExpectRowsMatchIndices(*list, 100, 0);
    // Back again: rows come back to the front once half the spare rows lie ahead.
    ScrollTo(list, 400);
    EXPECT_EQ(Indices(*list), Range(1, 12));
    EXPECT_EQ(list->items()->front()->node()->GetSiblingIndex(), 0);
    ScrollTo(list, 0);
    EXPECT_EQ(Indices(*list), Range(0, 11));
    ExpectRowsMatchIndices(*list, 100, 0);
}

TEST_F(RecyclingListTest, NoRowMovesPastEitherEndOfTheData) {
    List* list = Make(List::ScrollOrientation::VERTICAL, 600, 100);
    list->Create(20, *tmpl);
    for (int i = 0; i < 40; ++i) list->NextItem();
    EXPECT_EQ(Indices(*list), Range(8, 19));
    EXPECT_EQ(list->lastItemIndex(), 19);
    for (int i = 0; i < 80; ++i) list->PreviousItem();
    EXPECT_EQ(Indices(*list), Range(0, 11));
    EXPECT_EQ(list->lastItemIndex(), 11);

    // Scrolling an empty list only shifts the counters.
    List* empty = Make(List::ScrollOrientation::VERTICAL, 600, 100);
    empty->Create(0, *tmpl);
    ScrollTo(empty, 350);
    EXPECT_TRUE(empty->items()->empty());
    EXPECT_EQ(empty->itemsToRecycleBefore(), 3);
}

TEST_F(RecyclingListTest, AJumpOfSeveralRowsMovesThemInOneChangeInTheDirectionMeasuredFirst) {
    List* list = Make(List::ScrollOrientation::VERTICAL, 600, 100);
    list->Create(100, *tmpl);
    loaded.clear();
    ScrollTo(list, 730);   // seven whole rows: three counter shifts, then four moves
    EXPECT_EQ(loaded, (std::vector<int>{12, 13, 14, 15}));
    EXPECT_EQ(Indices(*list), Range(4, 15));
    EXPECT_FLOAT_EQ(list->lastPosition(), 700);
    ExpectRowsMatchIndices(*list, 100, 0);
    loaded.clear();
    ScrollTo(list, 130);   // five whole rows back
    EXPECT_EQ(loaded, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(Indices(*list), Range(0, 11));
}

TEST_F(RecyclingListTest, HorizontalListsMoveForwardToTheLeft) {
    List* list = Make(List::ScrollOrientation::HORIZONTAL, 600, 100, 10);
    list->Create(50, *tmpl);
    EXPECT_TRUE(list->_scrollRect->horizontal);
    EXPECT_FALSE(list->_scrollRect->vertical);
    EXPECT_FLOAT_EQ(list->_content->rect.sizeDelta.x, 50 * 100 + 49 * 10);
    ExpectRowsMatchIndices(*list, 100, 10);
    for (ListItemBase* row : *list->items()) EXPECT_FLOAT_EQ(row->Size().y, 300);
    ScrollTo(list, -440);   // four steps of a row and its gap
    EXPECT_EQ(list->GetScrollDirection(), List::ScrollDirection::NEXT);
    EXPECT_EQ(Indices(*list), Range(1, 12));
    ExpectRowsMatchIndices(*list, 100, 10);
    ScrollTo(list, 0);
    EXPECT_EQ(Indices(*list), Range(0, 11));
    EXPECT_FLOAT_EQ(list->GetDragDelta({10, 10}, {40, 90}), 30);
    EXPECT_FLOAT_EQ(list->GetViewportSize(), 600);
    EXPECT_FLOAT_EQ(list->GetViewportSizeReverse(), 300);
}

TEST_F(RecyclingListTest, FitToViewportStretchesTheTemplateAlongTheAxis) {
    List* list = Make(List::ScrollOrientation::HORIZONTAL, 500, 100);
    list->_fitItemToViewport = true;
    list->Create(10, *tmpl);
    EXPECT_FLOAT_EQ(list->itemSize(), 500);
    EXPECT_EQ(list->itemsVisible(), 1);
    EXPECT_EQ(list->items()->size(), 5u);
}

TEST_F(RecyclingListTest, PagerChangesTheItemOnlyBeyondTheThresholdAndSnapsAtTheEndOfTheFrame) {
    List* list = Make(List::ScrollOrientation::HORIZONTAL, 500, 100, 0, true);
    list->_fitItemToViewport = true;
    list->Create(3, *tmpl);
    EXPECT_FALSE(list->_scrollRect->inertia);
    auto drag = [&](float dx) {
        engine::PointerEventData begin, end;
        begin.position = {500, 900};
        end.position = {500 + dx, 900};
        list->OnDragBegin(begin);
        list->OnDragEnd(end);
        host.Step();
        return list->currentItemIndex();
    };
    EXPECT_EQ(drag(-250), 0);    // exactly half a page: stays
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, 0);
    EXPECT_EQ(drag(-251), 1);
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, -500);
    EXPECT_EQ(drag(-400), 2);
    EXPECT_EQ(drag(-400), 2);    // forward on the last item snaps back
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, -1000);
    EXPECT_EQ(drag(300), 1);
    EXPECT_EQ(drag(300), 0);
    EXPECT_EQ(drag(300), 0);     // backward on item 0 snaps back
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, 0);

    // The snap waits for the end of the frame; scrolling alone moves no row in pager mode.
    list->_content->rect.anchoredPosition.x = -700;
    list->CenterOnItem(1);
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, -700);
    host.Step();
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, -500);
}

TEST_F(RecyclingListTest, APagerFollowsRealDragsThroughTheScrollView) {
    List* list = Make(List::ScrollOrientation::HORIZONTAL, 500, 100, 0, true);
    list->_fitItemToViewport = true;
    list->Create(4, *tmpl);
    host.Step();
    // The list's node is centred on the canvas: drag from right to left across it. The drag
    // starts where the finger first moved (70 units on), so that is where its length counts from.
    auto drag = [&](float from, float to) {
        host.Touch(0, {from, 960}, engine::TouchPhase::Began);
        host.Step();
        for (int i = 1; i <= 5; ++i) {
            host.Touch(0, {from + (to - from) * static_cast<float>(i) / 5, 960}, engine::TouchPhase::Moved);
            host.Step();
        }
        host.Touch(0, {to, 960}, engine::TouchPhase::Ended);
        host.Step(3);
    };
    drag(700, 350);   // 280 of a 500 page from where the drag began: the next page
    EXPECT_EQ(list->currentItemIndex(), 1);
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, -500);
    drag(700, 600);   // a short drag snaps back
    EXPECT_EQ(list->currentItemIndex(), 1);
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, -500);
    drag(400, 750);
    EXPECT_EQ(list->currentItemIndex(), 0);
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.x, 0);
}

TEST_F(RecyclingListTest, DragHandlersDoNothingOutsidePagerMode) {
    List* list = Make(List::ScrollOrientation::VERTICAL, 600, 100);
    list->Create(30, *tmpl);
    engine::PointerEventData begin, end;
    end.position = {0, 900};
    list->OnDragBegin(begin);
    list->OnDragEnd(end);
    host.Step();
    EXPECT_EQ(list->currentItemIndex(), 0);
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.y, 0);
}

TEST_F(RecyclingListTest, DestroyEmptiesTheListAndASecondCreateListensOnce) {
    List* list = Make(List::ScrollOrientation::VERTICAL, 600, 100);
    list->Create(100, *tmpl);
    ScrollTo(list, 900);
    list->Destroy();
    EXPECT_FALSE(list->items().has_value());
    EXPECT_FLOAT_EQ(list->lastPosition(), -1);
    host.Step();
    EXPECT_EQ(list->_content->childCount(), 0);
    EXPECT_FLOAT_EQ(list->_content->rect.anchoredPosition.y, 0);   // back at the top

    loaded.clear();
    list->Create(100, *tmpl);
    EXPECT_EQ(list->_scrollRect->onValueChanged.listenerCount(), 1);
    EXPECT_EQ(list->_scrollRect->onEndDrag.listenerCount(), 1);
    EXPECT_EQ(Indices(*list), Range(0, 11));
    loaded.clear();
    ScrollTo(list, 420);
    EXPECT_EQ(loaded, (std::vector<int>{12}));
    EXPECT_EQ(Indices(*list), Range(1, 12));
    ExpectRowsMatchIndices(*list, 100, 0);

    // The first change after Destroy only records where the content is.
    list->Destroy();
    ScrollTo(list, 250);
    EXPECT_FLOAT_EQ(list->lastPosition(), 250);
    EXPECT_EQ(list->itemsToRecycleBefore(), 0);
}

TEST_F(RecyclingListTest, ADragAndFlingKeepEveryRowWhereItsIndexBelongs) {
    List* list = Make(List::ScrollOrientation::VERTICAL, 600, 100, 10);
    list->_scrollRect->movementType = engine::ScrollView::MovementType::Elastic;
    list->_scrollRect->inertia = true;
    list->Create(200, *tmpl);
    host.Step();
    // Fling up from the bottom of the viewport, several times, then back down.
    auto fling = [&](float from, float to) {
        host.Touch(0, {540, from}, engine::TouchPhase::Began);
        host.Step();
        for (int i = 1; i <= 6; ++i) {
            host.Touch(0, {540, from + (to - from) * static_cast<float>(i) / 6}, engine::TouchPhase::Moved);
            host.Step();
        }
        host.Touch(0, {540, to}, engine::TouchPhase::Ended);
        host.Step();
    };
    std::set<int> seen;
    auto settle = [&] {
        for (int frame = 0; frame < 600 && list->_scrollRect->velocity() != Vec2{0, 0}; ++frame) {
            host.Step();
            ExpectRowsMatchIndices(*list, 100, 10);
            for (ListItemBase* row : *list->items()) seen.insert(row->Index());
        }
    };
    for (int i = 0; i < 3; ++i) {
        fling(700, 1200);
        settle();
    }
    float top = list->_content->rect.anchoredPosition.y;
    EXPECT_GT(top, 1000);
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(*seen.rbegin(), 11);
    // The rows cover the viewport wherever the content came to rest.
    auto covered = [&] {
        float y = list->_content->rect.anchoredPosition.y;
        int firstVisible = static_cast<int>(std::floor(y / 110));
        int lastVisible = static_cast<int>(std::floor((y + 600) / 110));
        for (int i = std::max(0, firstVisible); i <= std::min(199, lastVisible); ++i)
            if (!list->RowShowing(i)) return false;
        return true;
    };
    EXPECT_TRUE(covered());
    for (int i = 0; i < 4; ++i) {
        fling(1200, 700);
        settle();
    }
    EXPECT_TRUE(covered());
    EXPECT_EQ(list->_content->childCount(), 12);   // no rows made while scrolling
}

} // namespace
