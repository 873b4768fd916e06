/*
 * Checks the node tree: how rects resolve to world positions, how nodes are reordered, switched
 * off, copied and found, and how scene loads replace them. Layout tests read positions straight
 * after setting the fields, without stepping a frame; the scene tests step the host, since
 * asynchronous loads advance with the frames. The expected numbers imply a root area of 1080 by
 * 1920 with its origin at the bottom left, and new nodes anchored at its centre.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"

using namespace engine;

namespace {
class NodeTest : public ::testing::Test {
protected:
    // The tree and the scene registry are global. Tests never delete the nodes they create, and
    // leave the clean-up to this call.
    void TearDown() override { Engine::Reset(); }
    HeadlessHost host{60};
};

// The tolerance absorbs float rounding. A failure is reported at these lines rather than at the
// caller's, which is why the table test adds a SCOPED_TRACE.
void ExpectVec(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

struct Counter : Cloneable<Counter, Behaviour> {
    int value = 0;
    Node* target = nullptr;   // a node inside the same tree
    int awakes = 0;
    void Awake() override { ++awakes; }
    // A plain copy would still point into the original tree. The map leads from each original to
    // its copy; a target not found in it is left unchanged.
    void OnCloned(const std::unordered_map<const Node*, Node*>& copies) override {
        if (auto it = copies.find(target); it != copies.end()) target = it->second;
    }
};
} // namespace

TEST_F(NodeTest, AnchoredPositionFollowsAnchorsAndPivot) {
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Vec2 worldPosition, rectSize;
    };
    // The anchored position is measured from the pivot's place between the anchors, and sizeDelta
    // is added to the anchors' span. For the stretched lane, x is 1080 * (0.25 + 0.5 * 0.25) = 405
    // and the width 1080 * 0.25 = 270. For "stretched across", the width is 1080 - 80 = 1000.
    const Case cases[] = {
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {540, 960}, {100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20}, {100, 50}},
        {"top edge, pivot on top", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -30}, {200, 100}, {540, 1890}, {200, 100}},
        {"stretched across", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -40}, {540, 960}, {1000, 1880}},
        {"stretched lane", {0.25f, 0}, {0.5f, 1}, {0.5f, 0}, {0, 0}, {0, 0}, {405, 0}, {270, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::Create(c.name);
        n->rect.anchorMin = c.anchorMin;
        n->rect.anchorMax = c.anchorMax;
        n->rect.pivot = c.pivot;
        n->rect.anchoredPosition = c.anchored;
        n->rect.sizeDelta = c.sizeDelta;
        ExpectVec(n->rect.WorldPosition(), c.worldPosition);
        ExpectVec(n->rect.RectSize(), c.rectSize);
    }
}

TEST_F(NodeTest, OffsetsMoveTheEdgesOfAStretchedRect) {
    Node* n = Node::Create("panel");
    n->rect.Stretch();
    n->rect.SetOffsetMin({20, 40});
    // The max offset is measured from the top-right anchor, so negative values pull the edges
    // inward: 1080 - 20 = 1060 and 1920 - 100 = 1820.
    n->rect.SetOffsetMax({-20, -100});
    ExpectVec(n->rect.RectSize(), {1040, 1780});
    Rect r = n->rect.WorldRect();
    ExpectVec(r.min, {20, 40});
    ExpectVec(r.max, {1060, 1820});
    ExpectVec(n->rect.OffsetMin(), {20, 40});
    ExpectVec(n->rect.OffsetMax(), {-20, -100});
}

TEST_F(NodeTest, WorldPositionUnderAScaledAndMovedParent) {
    Node* parent = Node::Create("parent");
    parent->rect.sizeDelta = {400, 400};
    parent->rect.anchoredPosition = {100, -200};   // pivot at (640, 760)
    parent->rect.localScale = {2, 2};
    Node* child = Node::Create("child", parent);
    child->rect.anchorMin = child->rect.anchorMax = {1, 1};   // parent's top-right corner
    child->rect.sizeDelta = {10, 10};
    // The corner is (200, 200) from the parent's pivot, doubled by its scale.
    ExpectVec(child->rect.WorldPosition(), {1040, 1160});
    ExpectVec(child->rect.WorldScale(), {2, 2});
    // The target is the parent's pivot, (-400, -400) in world units from the corner anchor.
    // Anchored positions are in the parent's units, so its scale of 2 halves this to -200.
    child->rect.SetWorldPosition({640, 760});
    ExpectVec(child->rect.anchoredPosition, {-200, -200});
    Rect wr = child->rect.WorldRect();
    ExpectVec(wr.Size(), {20, 20});
}

TEST_F(NodeTest, SetParentKeepsOrResetsTheWorldPosition) {
    Node* a = Node::Create("a");
    a->rect.anchoredPosition = {-300, 0};
    Node* b = Node::Create("b");
    b->rect.anchoredPosition = {300, 100};
    Node* c = Node::Create("c", a);
    c->rect.anchoredPosition = {10, 10};
    Vec2 before = c->rect.WorldPosition();
    // a lies at (240, 960), b at (840, 1060) and c at (250, 970). Keeping the world position under
    // b makes the anchored position (250 - 840, 970 - 1060) = (-590, -90).
    c->SetParent(b, true);
    ExpectVec(c->rect.WorldPosition(), before);
    EXPECT_EQ(c->parent(), b);
    // Now the anchored position is kept and the world position moves: (240 - 590, 960 - 90) =
    // (-350, 870).
    c->SetParent(a, false);
    ExpectVec(c->rect.anchoredPosition, {-590, -90});
    ExpectVec(c->rect.WorldPosition(), {-350, 870});
}

TEST_F(NodeTest, SiblingOrder) {
    Node* p = Node::Create("p");
    Node* x = Node::Create("x", p);
    Node* y = Node::Create("y", p);
    Node* z = Node::Create("z", p);
    EXPECT_EQ(z->GetSiblingIndex(), 2);
    // The order goes from x, y, z to z, x, y, and then to z, y, x once x is moved last.
    z->SetAsFirstSibling();
    EXPECT_EQ(p->GetChild(0), z);
    EXPECT_EQ(p->GetChild(1), x);
    x->SetAsLastSibling();
    EXPECT_EQ(p->GetChild(2), x);
    // An index past the end is clamped to the last place, giving z, x, y, whereas GetChild answers
    // null for an index outside the range.
    y->SetSiblingIndex(99);
    EXPECT_EQ(p->GetChild(2), y);
    EXPECT_EQ(p->GetChild(3), nullptr);
    EXPECT_EQ(p->GetChild(-1), nullptr);
}

TEST_F(NodeTest, ActiveInHierarchyFollowsAncestors) {
    Node* p = Node::Create("p");
    Node* c = Node::Create("c", p);
    EXPECT_TRUE(c->activeInHierarchy());
    p->SetActive(false);
    // A node's own flag is separate from its ancestors': switching off the parent hides the child
    // without changing the child's flag.
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
}

TEST_F(NodeTest, InstantiateCopiesComponentsAndChildrenAndRemapsReferences) {
    Node* tmpl = Node::Create("tile");
    tmpl->tag = "Tile";
    tmpl->rect.sizeDelta = {270, 480};
    Node* label = Node::Create("label", tmpl);
    auto* counter = tmpl->AddComponent<Counter>();
    counter->value = 42;
    counter->target = label;
    Node* parent = Node::Create("pool");

    Node* copy = Node::Instantiate(tmpl, parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), parent);
    EXPECT_EQ(copy->tag, "Tile");
    ExpectVec(copy->rect.sizeDelta, {270, 480});
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->GetChild(0)->name, "label");
    auto* copied = copy->GetComponent<Counter>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, counter);
    EXPECT_EQ(copied->value, 42);
    EXPECT_EQ(copied->node(), copy);
    EXPECT_EQ(copied->target, copy->GetChild(0)) << "references inside the tree point into the copy";
    EXPECT_EQ(copied->awakes, 1) << "Awake runs before Instantiate returns";
}

TEST_F(NodeTest, FindSearchesEveryLoadedRoot) {
    Node* a = Node::Create("a");
    // Two levels below a root, so the search has to go deeper than direct children.
    Node::Create("deep", Node::Create("mid", a));
    Node* kept = Node::Create("kept");
    Node::DontDestroyOnLoad(kept);
    EXPECT_NE(Node::Find("deep"), nullptr);
    EXPECT_EQ(Node::Find("kept"), kept);
    EXPECT_EQ(Node::Find("missing"), nullptr);
}

TEST_F(NodeTest, SceneLoadKeepsPersistentRootsAndReplacesTheRest) {
    int built = 0;
    // The builder captures a local by reference and stays registered, so it must not run after
    // this test has returned.
    SceneManager::Register("menu", [&] { ++built; Node::Create("menu-root"); });
    SceneManager::Register("game", [] { Node::Create("game-root"); });
    SceneManager::Load("menu");
    Node* shell = Node::Create("SharedResources");
    Node::DontDestroyOnLoad(shell);

    auto op = SceneManager::LoadAsync("game");
    ASSERT_NE(op, nullptr);
    // Must be set before the next step, or the scene could activate during it.
    op->allowSceneActivation = false;
    host.Step(5);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f) << "held at 0.9 while activation waits";
    EXPECT_FALSE(op->isDone());
    EXPECT_NE(Node::Find("menu-root"), nullptr);

    op->allowSceneActivation = true;
    host.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "game");
    EXPECT_EQ(Node::Find("menu-root"), nullptr);
    EXPECT_NE(Node::Find("game-root"), nullptr);
    EXPECT_EQ(Node::Find("SharedResources"), shell);
    // The menu was built by its first load only; loading "game" did not run its builder again.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(SceneManager::LoadAsync("nowhere"), nullptr);
}

namespace {
struct StartLog : Cloneable<StartLog, Behaviour> {
    // Shared by all instances and kept between tests, so the test using it clears it first.
    static inline std::vector<std::string> log;
    // Logs the scene active at the time of Start: if the next queued load activated before this
    // scene had started, the wrong name would appear.
    void Start() override { log.push_back(SceneManager::ActiveSceneName()); }
};
} // namespace

// A load asked for while another is pending waits its turn: both scenes are built and started, in
// the order asked, and the later one ends active.
TEST_F(NodeTest, LoadsAskedForTogetherActivateInOrderAndEachStarts) {
    StartLog::log.clear();
    for (const char* name : {"menu", "waiting", "game"})
        SceneManager::Register(name, [] { Node::Create("root")->AddComponent<StartLog>(); });
    auto first = SceneManager::LoadAsync("menu");
    auto second = SceneManager::LoadAsync("waiting");
    auto third = SceneManager::LoadAsync("game");
    ASSERT_TRUE(first && second && third);
    // Only the middle load is held, which shows both that the first still completes and that the
    // third cannot overtake.
    second->allowSceneActivation = false;
    host.Step(10);
    EXPECT_TRUE(first->isDone());
    EXPECT_FLOAT_EQ(second->progress(), 0.9f) << "held back, it holds back the loads after it";
    EXPECT_FLOAT_EQ(third->progress(), 0.0f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "menu");
    second->allowSceneActivation = true;
    host.Step(10);
    EXPECT_TRUE(second->isDone());
    EXPECT_TRUE(third->isDone());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "game");
    EXPECT_EQ(StartLog::log, (std::vector<std::string>{"menu", "waiting", "game"}));
}
