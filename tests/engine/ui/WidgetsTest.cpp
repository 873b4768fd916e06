/*
 * Checks the stock widgets through a headless host: the widget tests build a small node tree with
 * the ui factory, change a component and read back its values or world rectangles. Slider and
 * scrollbar results are read straight after the setter, while layout and animation results need
 * host.Step first, each frame being a sixtieth of a second. Copying a widget tree and rasterizing
 * the named sprites are checked without any frame. GoogleTest makes a new fixture for each test,
 * so the host and its clock start afresh.
 */
#include "UiFixture.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/render/Sprite.h"
#include "engine/ui/VerticalLayout.h"

namespace engine::test {
namespace {

using WidgetsTest = UiTest;

TEST_F(WidgetsTest, SliderKeepsItsValueWithinZeroAndOneAndStretchesItsFill) {
    Slider* s = ui::MakeSlider("s", nullptr, {540, 960}, {500, 40}, {}, {});
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // The order matters for the notices: -2 clamps to 0, so the last 0 changes nothing and adds no
    // fourth entry to seen.
    for (auto [in, out] : {std::pair{0.4f, 0.4f}, {1.5f, 1.f}, {-2.f, 0.f}, {0.f, 0.f}}) {
        s->SetValue(in);
        EXPECT_FLOAT_EQ(s->value(), out);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.4f, 1.f, 0.f}));   // no notice when nothing changed
    s->SetValue(0.25f);
    // A quarter of the 500 wide slider is 125, so the fill has no inset.
    EXPECT_FLOAT_EQ(s->fillRect->rect.WorldRect().Size().x, 125);
}

TEST_F(WidgetsTest, ScrollbarSizeAndValueAreClampedAndPlaceTheHandle) {
    Scrollbar* bar = ui::MakeScrollbar("bar", nullptr, {540, 960}, {40, 400}, {}, {}, true);
    // The checks below compare absolute heights around 960, so both anchors are pinned to one
    // corner first.
    bar->node()->rect.anchorMin = bar->node()->rect.anchorMax = {0, 0};
    bar->SetSize(1.8f);
    EXPECT_FLOAT_EQ(bar->size(), 1);
    bar->SetSize(-1);
    EXPECT_FLOAT_EQ(bar->size(), 0);
    bar->SetSize(0.5f);
    bar->SetValue(2);
    EXPECT_FLOAT_EQ(bar->value(), 1);
    Rect handle = bar->handleRect->rect.WorldRect();
    // Size is the handle's share of the track: 0.5 of 400 is 200, which leaves 200 of travel
    // between value 0 and value 1.
    EXPECT_FLOAT_EQ(handle.Size().y, 200);
    EXPECT_FLOAT_EQ(handle.max.y, 960 + 200);   // value 1: at the top end
    bar->SetValue(0);
    EXPECT_FLOAT_EQ(bar->handleRect->rect.WorldRect().min.y, 960 - 200);
}

TEST_F(WidgetsTest, VerticalLayoutStacksActiveChildrenInSiblingOrder) {
    Node* stack = ui::MakeNode("stack", nullptr, {540, 960}, {400, 100}, {0, 0});
    auto* layout = stack->AddComponent<VerticalLayout>();
    layout->spacing = 10;
    layout->paddingTop = 20;
    layout->paddingBottom = 5;
    layout->paddingLeft = 30;
    layout->paddingRight = 10;
    layout->fitContentHeight = true;
    Node* a = ui::MakeNode("a", stack, {}, {50, 100});
    // An inactive child must add neither its height nor a second gap; 999 would show at once in
    // the total.
    Node* gone = ui::MakeNode("gone", stack, {}, {50, 999});
    gone->SetActive(false);
    Node* b = ui::MakeNode("b", stack, {}, {50, 60});
    host.Step();
    EXPECT_FLOAT_EQ(stack->rect.RectSize().y, 20 + 100 + 10 + 60 + 5);
    // Read after the frame, because fitting the content has changed the height from 100 to 195.
    Rect top = stack->rect.WorldRect();
    Rect ra = a->rect.WorldRect(), rb = b->rect.WorldRect();
    EXPECT_FLOAT_EQ(ra.max.y, top.max.y - 20);
    EXPECT_FLOAT_EQ(ra.min.x, top.min.x + 30);
    // The child was made 50 wide, but the layout stretches it to 400 - 30 - 10 = 360.
    EXPECT_FLOAT_EQ(ra.max.x, top.max.x - 10);
    EXPECT_FLOAT_EQ(rb.max.y, ra.min.y - 10);
    EXPECT_FLOAT_EQ(rb.Size().y, 60);
    b->SetAsFirstSibling();
    host.Step();
    EXPECT_FLOAT_EQ(b->rect.WorldRect().max.y, stack->rect.WorldRect().max.y - 20);
}

TEST_F(WidgetsTest, AnimatorPlaysItsControllerOnlyWhileEnabled) {
    Node* n = ui::MakeNode("n", nullptr, {540, 960}, {100, 100});
    auto* animator = n->AddComponent<Animator>();
    EXPECT_EQ(animator->Scale(), (Vec2{1, 1}));
    animator->SetController(AnimationController::Fade(0.5f, 1, 0));
    host.Step(15);   // a quarter of a second at 60 fps
    // One frame moves this fade by about 0.033, so the tolerance of 0.02 also catches a clock that
    // is one frame off.
    EXPECT_NEAR(animator->Alpha(), 0.5f, 0.02f);
    animator->enabled = false;
    // Thirty frames would finish the fade if time still ran while disabled.
    host.Step(30);
    animator->enabled = true;
    // Read before another frame: enabling again must not catch up on the time missed.
    EXPECT_NEAR(animator->Alpha(), 0.5f, 0.02f);
    host.Step(30);
    EXPECT_FLOAT_EQ(animator->Alpha(), 0);
    animator->SetController(AnimationController::Spin(90));
    host.Step(60);
    // A new controller starts from time zero; carrying on the fade's clock would turn it past 90.
    EXPECT_NEAR(animator->Rotation(), 90, 0.5f);
    animator->SetController(AnimationController::Pulse(1, 0.2f));
    host.Step(30);
    EXPECT_NEAR(animator->Scale().x, 1.2f, 0.01f);   // the middle of the pulse
    animator->Clear();
    EXPECT_EQ(animator->runtimeAnimatorController(), nullptr);
    EXPECT_EQ(animator->Scale(), (Vec2{1, 1}));
}

TEST_F(WidgetsTest, APopSwellsOnceAndSettlesAtItsScaleOfOneAndItsEndOpacity) {
    Node* n = ui::MakeNode("n", nullptr, {540, 960}, {100, 100});
    auto* animator = n->AddComponent<Animator>();
    animator->SetController(AnimationController::Pop(0.5f, 0.2f, 1, 0.4f));
    EXPECT_EQ(animator->Scale(), (Vec2{1, 1}));
    EXPECT_FLOAT_EQ(animator->Alpha(), 1);
    host.Step(15);   // halfway
    EXPECT_NEAR(animator->Scale().x, 1.2f, 0.01f);
    // Halfway from 1 to 0.4 is 0.7.
    EXPECT_NEAR(animator->Alpha(), 0.7f, 0.02f);
    host.Step(15);
    EXPECT_NEAR(animator->Scale().x, 1.0f, 0.01f);
    host.Step(30);   // long after: it does not swell again
    EXPECT_NEAR(animator->Scale().x, 1.0f, 0.001f);
    EXPECT_FLOAT_EQ(animator->Alpha(), 0.4f);
    EXPECT_FLOAT_EQ(animator->Rotation(), 0);
}

TEST_F(WidgetsTest, InstantiatedWidgetsPointIntoTheirOwnCopy) {
    ScrollView* sv = ui::MakeScrollView("list", nullptr, {540, 960}, {300, 300}, true, {});
    Scrollbar* bar = ui::MakeScrollbar("bar", sv->node(), {0, 0}, {10, 300}, {}, {}, true);
    // This link is set by hand, so the copy must redirect it as well as the links the factory
    // made.
    sv->verticalScrollbar = bar;
    Node* copy = Node::Instantiate(sv->node());
    auto* csv = copy->GetComponent<ScrollView>();
    // Child 0 is the viewport and child 1 the bar, which was parented after it.
    EXPECT_EQ(csv->content, copy->GetChild(0)->GetChild(0));
    EXPECT_EQ(csv->viewport, copy->GetChild(0));
    EXPECT_EQ(csv->verticalScrollbar, copy->GetChild(1)->GetComponent<Scrollbar>());
    EXPECT_EQ(csv->verticalScrollbar->handleRect, copy->GetChild(1)->GetChild(0));
}

TEST_F(WidgetsTest, EveryBuiltInPictureIsDrawn) {
    // Filled boxes cover the square; the round shapes leave its corners clear.
    struct Case {
        const char* name;
        bool leavesCorners;
    };
    for (const Case& c : {Case{"white", false}, Case{"tile", false}, Case{"panel", false}, Case{"circle", true},
                          Case{"ring", true}}) {
        const Sprite* s = Sprite::Named(c.name);
        // ASSERT ends the test here, since the pointer is used on the next line.
        ASSERT_NE(s, nullptr) << c.name;
        auto px = s->Rasterize(64, 64);
        int opaque = 0, clear = 0;
        // Pixels are four bytes with alpha last, so the walk starts at 3; partly transparent edge
        // pixels count as neither opaque nor clear.
        for (size_t i = 3; i < px.size(); i += 4) {
            opaque += px[i] == 255;
            clear += px[i] == 0;
        }
        EXPECT_GT(opaque, 64 * 64 / 10) << c.name;
        if (c.leavesCorners) {
            EXPECT_GT(clear, 64 * 2) << c.name;
        }
    }
    // An unknown name gives null, not a substitute picture.
    EXPECT_EQ(Sprite::Named("no such picture"), nullptr);
}

} // namespace
} // namespace engine::test
