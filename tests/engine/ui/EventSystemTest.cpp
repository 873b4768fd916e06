/*
 * Drives the event system through simulated touches and direct raycasts, checking which node is
 * hit and what its button then does. Most tests build a few nodes on the canvas, queue touches on
 * the fixture's host, step frames and compare counters or logs filled by click handlers. Raycasts
 * are asked directly and need no step, while clicks and tints are checked after stepping. Handlers
 * capture locals by reference, so a button must not be clicked once those locals are gone.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/render/RectMask.h"

namespace engine::test {
namespace {

using EventSystemTest = UiTest;

TEST_F(EventSystemTest, RaycastListsEveryElementTopmostFirst) {
    Node* back = ui::MakeImage("back", nullptr, nullptr, {}, {540, 960}, {400, 400}, {0, 0})->node();
    Node* child = ui::MakeImage("child", back, nullptr, {}, {0, 0}, {200, 200})->node();
    Node* sibling = ui::MakeImage("sibling", nullptr, nullptr, {}, {540, 960}, {100, 100}, {0, 0})->node();
    Node* quiet = ui::MakeImage("quiet", nullptr, nullptr, {}, {540, 960}, {100, 100}, {0, 0})->node();
    quiet->GetComponent<Image>()->raycastTarget = false;
    Node* hidden = ui::MakeImage("hidden", nullptr, nullptr, {}, {540, 960}, {100, 100}, {0, 0})->node();
    hidden->SetActive(false);

    // Of the five nodes under this point, quiet is left out because it is no raycast target and
    // hidden because it is inactive. Later roots come before earlier ones and a child before its
    // parent, hence sibling, child, back.
    EXPECT_EQ(EventSystem::RaycastAll({540, 960}), (std::vector<Node*>{sibling, child, back}));
    // back spans x 340 to 740, child 440 to 640 and sibling 490 to 590, so x = 690 meets back
    // alone.
    EXPECT_EQ(EventSystem::RaycastAll({540 + 150, 960}), (std::vector<Node*>{back}));
    EXPECT_TRUE(EventSystem::RaycastAll({10, 10}).empty());

    // Moving a node to the front of its siblings puts it under them.
    sibling->SetParent(back, true);
    // As a child of back, sibling stays above it even when first; it only drops below child.
    sibling->SetAsFirstSibling();
    EXPECT_EQ(EventSystem::RaycastAll({540, 960}), (std::vector<Node*>{child, sibling, back}));
}

TEST_F(EventSystemTest, MaskedChildrenAreHitOnlyInsideTheMask) {
    Node* mask = ui::MakeNode("mask", nullptr, {540, 960}, {200, 200}, {0, 0});
    mask->AddComponent<RectMask>();
    Node* wide = ui::MakeImage("wide", mask, nullptr, {}, {0, 0}, {1000, 100})->node();
    // The mask node has no picture of its own, so it is not in the list.
    EXPECT_EQ(EventSystem::RaycastAll({540, 960}), (std::vector<Node*>{wide}));
    // x = 840 is still on wide, which reaches from 40 to 1040, but outside the mask's 440 to 640.
    EXPECT_TRUE(EventSystem::RaycastAll({540 + 300, 960}).empty());
}

TEST_F(EventSystemTest, ClickReachesOnlyTheTopmostElement) {
    int under = 0, cover = 0;
    Button* low = ui::MakeButton("low", nullptr, {540, 960}, {300, 300}, nullptr, {}, "", 30);
    // With both anchors in the canvas corner, the button's position is counted from there, in the
    // same coordinates as the taps.
    low->node()->rect.anchorMin = low->node()->rect.anchorMax = {0, 0};
    low->onClick.AddListener([&] { ++under; });
    Button* top = ui::MakeButton("top", nullptr, {540, 960}, {100, 100}, nullptr, {}, "", 30);
    top->node()->rect.anchorMin = top->node()->rect.anchorMax = {0, 0};
    top->onClick.AddListener([&] { ++cover; });
    // A picture without a button covers the right part of the lower button.
    ui::MakeImage("shield", nullptr, nullptr, {}, {540 + 120, 960}, {60, 300}, {0, 0});

    host.Tap({540, 960});
    host.Step(2);
    EXPECT_EQ(cover, 1);
    EXPECT_EQ(under, 0);

    // x = 420 is on low (390 to 690) and clear of both top (490 to 590) and the shield (630 to
    // 690).
    host.Tap({540 - 120, 960});   // the lower button's own uncovered part
    host.Step(2);
    EXPECT_EQ(under, 1);

    host.Tap({540 + 120, 960});   // on the shield: nobody clicks
    host.Step(2);
    EXPECT_EQ(under, 1);
    EXPECT_EQ(cover, 1);
}

TEST_F(EventSystemTest, GameCodeStillSeesEveryTouch) {
    ui::MakeButton("b", nullptr, {540, 960}, {300, 300}, nullptr, {}, "", 30)->node()->rect.anchorMin = {0, 0};
    // Both touches begin before the one step, under separate ids, so a single frame has to report
    // the two together.
    host.Touch(0, {540, 960}, TouchPhase::Began);
    host.Touch(1, {10, 10}, TouchPhase::Began);
    host.Step();
    EXPECT_EQ(Input::touchCount(), 2);
}

TEST_F(EventSystemTest, ACaptionOnTheButtonClicksTheButton) {
    int clicks = 0;
    Button* b = ui::MakeButton("b", nullptr, {540, 960}, {300, 120}, "tile", {}, "PLAY", 40);
    b->node()->rect.anchorMin = b->node()->rect.anchorMax = {0, 0};
    b->node()->GetChild(0)->GetComponent<Label>()->raycastTarget = true;   // the caption is on top
    b->onClick.AddListener([&] { ++clicks; });
    // The press must really land on the caption, or the click below would not prove that it passes
    // from a child up to the Button on its parent.
    ASSERT_EQ(EventSystem::RaycastTop({540, 960}), b->node()->GetChild(0));
    host.Tap({540, 960});
    host.Step(2);
    EXPECT_EQ(clicks, 1);
}

// One finger's path, with a frame stepped after each entry, and the clicks it should cause.
struct PressCase {
    const char* name;
    std::vector<std::pair<Vec2, TouchPhase>> path;
    int clicks;
};

TEST_F(EventSystemTest, APressClicksOnlyWhenItEndsOnTheSameButton) {
    // The button covers x 390 to 690 and y 810 to 1110, so off lies well outside it.
    const Vec2 on{540, 960}, off{900, 300};
    const PressCase cases[] = {
        {"tap", {{on, TouchPhase::Began}, {on, TouchPhase::Ended}}, 1},
        {"held then released", {{on, TouchPhase::Began}, {on, TouchPhase::Stationary}, {on, TouchPhase::Ended}}, 1},
        {"moved off before release", {{on, TouchPhase::Began}, {off, TouchPhase::Moved}, {off, TouchPhase::Ended}}, 0},
        {"released off", {{on, TouchPhase::Began}, {off, TouchPhase::Ended}}, 0},
        {"began off, released on", {{off, TouchPhase::Began}, {on, TouchPhase::Moved}, {on, TouchPhase::Ended}}, 0},
        {"cancelled", {{on, TouchPhase::Began}, {on, TouchPhase::Canceled}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int clicks = 0;
        Button* b = ui::MakeButton("b", nullptr, on, {300, 300}, nullptr, {}, "", 30);
        b->node()->rect.anchorMin = b->node()->rect.anchorMax = {0, 0};
        b->onClick.AddListener([&] { ++clicks; });
        for (auto& [position, phase] : c.path) {
            host.Touch(0, position, phase);
            host.Step();
        }
        host.Step();
        EXPECT_EQ(clicks, c.clicks);
        // The button has to be gone before the next case: its handler refers to this turn's
        // clicks, and the next button takes the same place.
        Node::Destroy(b->node());
        host.Step();
    }
}

TEST_F(EventSystemTest, ClickHandlersRunInOrderAndOnlyThoseThereWhenTheClickBegan) {
    std::vector<std::string> log;
    Button* b = ui::MakeButton("b", nullptr, {540, 960}, {300, 300}, nullptr, {}, "", 30);
    b->node()->rect.anchorMin = b->node()->rect.anchorMax = {0, 0};
    b->onClick.AddListener([&] {
        log.push_back("first");
        b->onClick.AddListener([&] { log.push_back("added"); });
    });
    b->onClick.AddListener([&] {
        log.push_back("second");
        b->onClick.RemoveAllListeners();   // the rest of this click still runs
    });
    b->onClick.AddListener([&] { log.push_back("third"); });

    host.Tap({540, 960});
    host.Step(2);
    // The first handler adds a fourth and the second removes them all, yet the click runs exactly
    // the three present at its start.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    // The handler added during the click was removed with the others.
    EXPECT_EQ(b->onClick.listenerCount(), 0);

    b->onClick.AddListener([&] { log.push_back("again"); });
    b->interactable = false;
    host.Tap({540, 960});
    host.Step(2);
    // The listener is registered, but a button that is not interactable does not call it, so the
    // log keeps its three entries.
    EXPECT_EQ(log.size(), 3u);
    b->interactable = true;
    host.Tap({540, 960});
    host.Step(2);
    EXPECT_EQ(log.back(), "again");
}

TEST_F(EventSystemTest, APressedButtonIsTintedUntilReleased) {
    Button* b = ui::MakeButton("b", nullptr, {540, 960}, {300, 300}, "tile", {}, "", 30);
    b->node()->rect.anchorMin = b->node()->rect.anchorMax = {0, 0};
    auto* image = b->node()->GetComponent<Image>();
    host.Touch(0, {540, 960}, TouchPhase::Began);
    host.Step();
    EXPECT_TRUE(b->isPressed());
    EXPECT_EQ(image->tint, b->pressedColor);
    host.Touch(0, {540, 960}, TouchPhase::Ended);
    host.Step();
    EXPECT_FALSE(b->isPressed());
    EXPECT_EQ(image->tint, b->normalColor);
    // The disabled tint needs no touch; the next frame applies it.
    b->interactable = false;
    host.Step();
    EXPECT_EQ(image->tint, b->disabledColor);
}

TEST_F(EventSystemTest, InstantiatedButtonsStartWithoutHandlersAndTintTheirOwnPicture) {
    int clicks = 0;
    Button* b = ui::MakeButton("b", nullptr, {540, 960}, {300, 300}, "tile", {}, "", 30);
    b->targetGraphic = b->node()->GetComponent<Image>();
    b->onClick.AddListener([&] { ++clicks; });
    Node* copy = Node::Instantiate(b->node());
    auto* cb = copy->GetComponent<Button>();
    EXPECT_EQ(cb->onClick.listenerCount(), 0);
    // A reference to a component inside the copied node must point at the copy's own component, or
    // pressing the copy would tint the original's picture.
    EXPECT_EQ(cb->targetGraphic, copy->GetComponent<Image>());
}

} // namespace
} // namespace engine::test
