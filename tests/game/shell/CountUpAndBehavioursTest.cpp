#include <gtest/gtest.h>

#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/render/Png.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/Slider.h"
#include "engine/render/Sprite.h"
#include "game/shell/GamePictures.h"
#include "game/shell/ImproveText.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/ProgressAnimation.h"
#include "game/shell/RemainingTime.h"
#include "game/shell/SetName.h"
#include "game/shell/UtilitiesLerp.h"

using namespace tessaly;

namespace {
class CountUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalizationManager::LoadLocalizedText("EN");
        label = engine::Node::Create("Coins")->AddComponent<engine::RtlLabel>("x");
    }
    void TearDown() override { engine::Engine::Reset(); }
    engine::HeadlessHost host{60};
    engine::RtlLabel* label = nullptr;
};
} // namespace

TEST_F(CountUpTest, FromZeroToZeroShowsZeroForOneFrame) {
    auto run = engine::StartRoutine(Utilities::Lerp::LerpTextValue(label, 0, 0, false));
    EXPECT_EQ(label->text(), "0");
    EXPECT_TRUE(run.IsRunning());
    host.Step();
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(label->text(), "0");
}

TEST_F(CountUpTest, ToMinusOneEndsAtOnceWithoutTouchingTheText) {
    auto run = engine::StartRoutine(Utilities::Lerp::LerpTextValue(label, 0, -1, false));
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(label->text(), "x");
}

TEST_F(CountUpTest, CountsUpInTheNumberFontAndEndsOnTheTarget) {
    LocalizationManager::LoadLocalizedText("FA");
    auto run = engine::StartRoutine(Utilities::Lerp::LerpTextValue(label, 0, 250, true));
    ASSERT_NE(label->font(), nullptr);
    EXPECT_EQ(label->font()->resourcePath(), "Font/B Homa_0");
    std::string last = label->text();
    int changes = 0;
    ASSERT_TRUE(host.StepUntil([&] {
        if (label->text() != last) ++changes;
        last = label->text();
        return !run.IsRunning();
    }, 400));
    EXPECT_EQ(label->text(), "+" + LocalizationManager::GetLocalizedNumber(250));
    EXPECT_GT(changes, 20);
}

// Counts beyond what single precision holds exactly (2^24 and up) still end on the target.
TEST_F(CountUpTest, LargeBalancesEndOnTheExactTarget) {
    struct Case {
        int from, to;
    };
    const Case cases[] = {{0, 16777217}, {16777217, 20000001}, {0, -16777219}, {2147483647, 0}};
    for (const auto& c : cases) {
        auto run = engine::StartRoutine(Utilities::Lerp::LerpTextValue(label, c.from, c.to, false));
        EXPECT_TRUE(host.StepUntil([&] { return !run.IsRunning(); }, 400)) << c.from << " -> " << c.to;
        EXPECT_EQ(label->text(), LocalizationManager::GetLocalizedNumber(c.to)) << c.from << " -> " << c.to;
    }
    auto* slider = engine::Node::Create("Bar")->AddComponent<engine::Slider>();
    auto run = engine::StartRoutine(Utilities::Lerp::LerpSliderValue(slider, 0, 16777217));
    EXPECT_TRUE(host.StepUntil([&] { return !run.IsRunning(); }, 400));
}

TEST_F(CountUpTest, SliderCountsTheSameWay) {
    auto* slider = engine::Node::Create("Bar")->AddComponent<engine::Slider>();
    auto run = engine::StartRoutine(Utilities::Lerp::LerpSliderValue(slider, 1, 0));
    EXPECT_EQ(slider->value(), 1.0f);
    ASSERT_TRUE(host.StepUntil([&] { return !run.IsRunning(); }, 400));
    EXPECT_EQ(slider->value(), 0.0f);
}

TEST(ShellBehavioursTest, SpinnerBarAndLabels) {
    engine::HeadlessHost host{60};
    LocalizationManager::LoadLocalizedText("FA");
    auto* spinner = engine::Node::Create("Spinner");
    spinner->AddComponent<ProgressAnimation>();
    auto* bar = engine::Node::Create("Bar");
    auto* remaining = bar->AddComponent<RemainingTime>();
    remaining->progress = bar->AddComponent<engine::Image>();
    auto* price = engine::Node::Create("Price");
    auto* improve = price->AddComponent<ImproveText>();
    improve->buttonB = engine::Node::Create("B", price)->AddComponent<engine::RtlLabel>();
    improve->buttonO = engine::Node::Create("O", price)->AddComponent<engine::RtlLabel>();
    auto* busy = engine::Node::Create("Busy");
    auto* setName = busy->AddComponent<SetName>();
    setName->go = busy->AddComponent<engine::RtlLabel>();

    host.Step(10);
    EXPECT_NEAR(spinner->rect.localRotation, 200.0f * 10 / 60, 0.01f);
    EXPECT_NEAR(remaining->progress->fillAmount(), 1 - 0.06f, 1e-4);
    EXPECT_EQ(improve->buttonB->text(), "رایگان");
    EXPECT_EQ(improve->buttonO->text(), "بازی");
    EXPECT_EQ(improve->buttonB->font()->resourcePath(), "Font/binama");
    EXPECT_EQ(setName->go->text(), "لطفا صبر کنید...");
    host.Step(200);
    EXPECT_EQ(remaining->progress->fillAmount(), 0.0f);

    // A copy of the price button fills its own labels.
    engine::Node* copy = engine::Node::Instantiate(price);
    auto* copied = copy->GetComponent<ImproveText>();
    EXPECT_EQ(copied->buttonB->node()->parent(), copy);
    engine::Engine::Reset();
}

TEST(SpriteBytesTest, PicturesEncodeAsPng) {
    const engine::Sprite* star = GamePictures::Named("star");
    ASSERT_NE(star, nullptr);
    Bytes png = Utilities::GetSpriteBytes(*star);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    EXPECT_EQ(png[3], 'G');
    auto image = engine::DecodePng(std::string(png.begin(), png.end()));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, static_cast<int>(std::lround(star->nativeSize().x)));
    EXPECT_EQ(image->height, static_cast<int>(std::lround(star->nativeSize().y)));
}

TEST(GamePicturesTest, EveryIconIsAShapeOnAClearGround) {
    for (const char* name : {"star", "crown", "coin", "gem", "lock", "play", "video_camera", "close", "toggle_fa",
                             "toggle_en"}) {
        const engine::Sprite* s = GamePictures::Named(name);
        ASSERT_NE(s, nullptr) << name;
        auto px = s->Rasterize(64, 64);
        int opaque = 0, clear = 0;
        for (size_t i = 3; i < px.size(); i += 4) {
            opaque += px[i] == 255;
            clear += px[i] == 0;
        }
        EXPECT_GT(opaque, 64 * 64 / 10) << name;   // a shape,
        EXPECT_GT(clear, 64 * 2) << name;          // not a filled square
    }
    // Once asked for, the icons are in the engine's registry for builders that take a name.
    EXPECT_NE(engine::Sprite::Named("coin"), nullptr);
}
