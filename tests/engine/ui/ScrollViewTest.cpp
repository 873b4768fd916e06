#include <vector>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"

namespace engine::test {
namespace {

// A vertical list: a 600 x 600 viewport centred on the canvas over a 1800-tall content, shown
// from its top. Content y = 0 shows the top; y = 1200 shows the bottom.
class ScrollViewTest : public UiTest {
protected:
    ScrollViewTest() {
        sv = ui::MakeScrollView("list", nullptr, {540, 960}, {600, 600}, true, {0, 0, 0, 1});
        sv->node()->rect.anchorMin = sv->node()->rect.anchorMax = {0, 0};
        sv->content->rect.sizeDelta = {0, 1800};
        sv->onValueChanged.AddListener([this](Vec2 p) { changes.push_back(p.y); });
        sv->onBeginDrag.AddListener([this](const PointerEventData& e) { begins.push_back(e); });
        sv->onEndDrag.AddListener([this](const PointerEventData& e) { ends.push_back(e); });
    }
    float y() const { return sv->content->rect.anchoredPosition.y; }

    ScrollView* sv = nullptr;
    std::vector<float> changes;
    std::vector<PointerEventData> begins;
    std::vector<PointerEventData> ends;
};

TEST_F(ScrollViewTest, DragFollowsTheFingerAndReportsEveryFrameItMoved) {
    EXPECT_FLOAT_EQ(sv->verticalNormalizedPosition(), 1);
    host.Touch(0, {540, 900}, TouchPhase::Began);
    host.Step();
    for (int i = 1; i <= 6; ++i) {
        host.Touch(0, {540, 900.f + 50 * i}, TouchPhase::Moved);
        host.Step();
        // The finger moved up: the content follows from where the drag began (the first move).
        EXPECT_FLOAT_EQ(y(), 50.f * (i - 1));
    }
    EXPECT_EQ(changes.size(), 5u);
    EXPECT_NEAR(changes.back(), 1 - 250.f / 1200, 1e-4);   // 250 of the 1200 hidden units scrolled
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].pressPosition, (Vec2{540, 900}));
    EXPECT_EQ(begins[0].position, (Vec2{540, 950}));
    EXPECT_TRUE(sv->dragging());

    host.Touch(0, {540, 1200}, TouchPhase::Ended);
    host.Step();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].position, (Vec2{540, 1200}));
    EXPECT_FALSE(sv->dragging());
}

TEST_F(ScrollViewTest, AFlingCoastsSlowsDownAndStops) {
    host.Touch(0, {540, 700}, TouchPhase::Began);
    host.Step();
    for (int i = 1; i <= 5; ++i) {
        host.Touch(0, {540, 700.f + 40 * i}, TouchPhase::Moved);
        host.Step();
    }
    host.Touch(0, {540, 900}, TouchPhase::Ended);
    host.Step();
    const float released = y();
    float last = released, lastStep = 1e9f;
    int frames = 0;
    while (sv->velocity().y != 0 && frames < 600) {
        host.Step();
        float step = y() - last;
        EXPECT_GE(step, 0);            // keeps going the way it was flung
        EXPECT_LE(step, lastStep);     // ever slower
        lastStep = step;
        last = y();
        ++frames;
    }
    EXPECT_LT(frames, 600);
    EXPECT_GT(y(), released + 100);
    const size_t reported = changes.size();
    host.Step(10);
    EXPECT_EQ(y(), last);                 // at rest
    EXPECT_EQ(changes.size(), reported);  // and no more notifications
}

TEST_F(ScrollViewTest, ATouchCatchesAMovingList) {
    sv->SetVelocity({0, 2000});
    host.Step(3);
    ASSERT_NE(sv->velocity().y, 0);
    host.Touch(0, {540, 960}, TouchPhase::Began);
    host.Step();
    const float caught = y();
    host.Step(5);
    EXPECT_EQ(sv->velocity().y, 0);
    EXPECT_EQ(y(), caught);
}

TEST_F(ScrollViewTest, MovementTypesAtTheEdges) {
    struct Case {
        ScrollView::MovementType type;
        bool pastEdgeWhileDragging;
    };
    for (Case c : {Case{ScrollView::MovementType::Clamped, false}, Case{ScrollView::MovementType::Elastic, true}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        sv->movementType = c.type;
        sv->content->rect.anchoredPosition = {0, 0};
        sv->StopMovement();
        host.Step();
        // Pull the top edge down by 300.
        host.Touch(0, {540, 1100}, TouchPhase::Began);
        host.Step();
        float lowest = 0;
        for (int i = 1; i <= 6; ++i) {
            host.Touch(0, {540, 1100.f - 50 * i}, TouchPhase::Moved);
            host.Step();
            lowest = std::min(lowest, y());
        }
        if (c.pastEdgeWhileDragging) {
            EXPECT_LT(lowest, 0);
            EXPECT_GT(lowest, -300);   // the rubber band gives less than the finger moved
        } else {
            EXPECT_EQ(lowest, 0);
        }
        host.Touch(0, {540, 800}, TouchPhase::Ended);
        host.Step();
        host.Step(90);
        EXPECT_NEAR(y(), 0, 0.5f);   // back at the top edge within a second and a half
        EXPECT_EQ(sv->velocity().y, 0);
    }
}

TEST_F(ScrollViewTest, TheMouseWheelScrollsTheViewUnderThePointerWithinItsEdges) {
    struct Case {
        Vec2 at;
        Vec2 notches;
        float expected;
    };
    const Case cases[] = {
        {{540, 960}, {0, -2}, 180},    // turned towards the player: shows what lies below
        {{540, 960}, {0, -20}, 1200},  // never past the bottom edge
        {{540, 960}, {0, 3}, 930},     // up again
        {{540, 960}, {0, 30}, 0},      // never past the top edge
        {{100, 100}, {0, -2}, 0},      // the pointer is not over the list
    };
    changes.clear();
    for (const Case& c : cases) {
        Input::Scroll(c.at, c.notches);
        host.Step();
        EXPECT_FLOAT_EQ(y(), c.expected) << c.notches.y;
        EXPECT_EQ(sv->velocity().y, 0);
    }
    EXPECT_EQ(changes.size(), 4u);   // one report per frame it moved
    // Two turns in one frame add up.
    Input::Scroll({540, 960}, {0, -1});
    Input::Scroll({540, 960}, {0, -1});
    host.Step();
    EXPECT_FLOAT_EQ(y(), 180);
}

TEST_F(ScrollViewTest, ClampedFlingStopsAtTheBottomEdge) {
    sv->movementType = ScrollView::MovementType::Clamped;
    sv->SetVelocity({0, 20000});
    for (int i = 0; i < 120; ++i) {
        host.Step();
        ASSERT_LE(y(), 1200.001f);
    }
    EXPECT_NEAR(y(), 1200, 0.01f);
    EXPECT_NEAR(sv->verticalNormalizedPosition(), 0, 1e-4);
}

TEST_F(ScrollViewTest, NormalizedPositionMovesTheContentAndTheScrollbarFollows) {
    Scrollbar* bar = ui::MakeScrollbar("bar", sv->node(), {290, 0}, {10, 600}, {}, {}, true);
    sv->verticalScrollbar = bar;
    sv->SetVerticalNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(y(), 900);
    host.Step();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes.back(), 0.25f, 1e-4);
    EXPECT_NEAR(bar->size(), 600.f / 1800, 1e-4);
    EXPECT_NEAR(bar->value(), 0.25f, 1e-4);
}

TEST_F(ScrollViewTest, ADragDoesNotClickTheRowItStartedOn) {
    int clicks = 0;
    Button* row = ui::MakeButton("row", sv->content, {0, -100}, {600, 200}, nullptr, {}, "", 30);
    row->node()->rect.anchorMin = row->node()->rect.anchorMax = {0.5f, 1};
    row->onClick.AddListener([&] { ++clicks; });
    Swipe({540, 1150}, {540, 1250}, 4);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(begins.size(), 1u);
    host.Step(120);
    sv->content->rect.anchoredPosition = {0, 0};
    host.Step();
    host.Tap({540, 1150});   // a tap without moving still clicks
    host.Step(2);
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace engine::test
