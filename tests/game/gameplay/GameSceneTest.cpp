// Scenario tests of the game scene on the headless host: 60 fps, the virtual audio device, the real
// shell navigating between pages, scripted touches.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/host/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLayout.h"
#include "game/pages/GamePages.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/GameTrace.h"
#include "game/gameplay/LaneKeys.h"
#include "game/gameplay/PoolManager.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/SharedState.h"
#include "game/state/TempProfile.h"

using namespace tessaly;
using engine::Vec2;

namespace {

std::vector<nlohmann::json> gTrace;
void Collect(const std::string& line) { gTrace.push_back(nlohmann::json::parse(line)); }

struct Note {
    long long time;
    long long elapsed = 0;
    int column = 0;
};

std::string ChartText(const std::vector<Note>& notes) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& n : notes) a.push_back({{"time", n.time}, {"elapsed", n.elapsed}, {"column", n.column}});
    return a.dump();
}

// Notes every `gap` ms from `first`, walking the lanes 0, 1, 2, 3, 0, ...
std::vector<Note> Steady(int count, long long first, long long gap) {
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i) notes.push_back({first + i * gap, 0, i % 4});
    return notes;
}

struct Song {
    std::vector<Note> easy;
    std::vector<Note> hard;
    int delay = 1500, timeToArrive = 800, count = 0;
    int delayB = 1500, timeToArriveB = 800, countB = 0;
    double seconds = 10;
};

class GameSceneTest : public ::testing::Test {
protected:
    TempProfile profile;
    engine::HeadlessHost host{60};

    void SetUp() override {
        gTrace.clear();
        engine::AudioDevice::OpenVirtual(true);
        LocalizationManager::LoadLocalizedText("EN");
        GamePages::RegisterAll();
        GameTrace::SetListener(Collect);
    }
    void TearDown() override {
        GameTrace::SetListener(nullptr);
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        engine::AudioDevice::Close();
        SharedResources::CURRENT_PAGE.clear();
    }

    // Fills the shared state with the song, opens "GameScene" through the shell and waits until
    // the page has started.
    GamePage* Open(const Song& song) {
        test::SetChosenSong({
            .easy = ChartText(song.easy),
            .hard = song.hard.empty() ? "" : ChartText(song.hard),
            .delay = song.delay,
            .timeToArrive = song.timeToArrive,
            .count = song.count ? song.count : static_cast<int>(song.easy.size()) - 1,
            .delayB = song.delayB,
            .timeToArriveB = song.timeToArriveB,
            .countB = song.countB ? song.countB : song.hard.empty() ? 0 : static_cast<int>(song.hard.size()) - 1,
        });
        return OpenAsIs(song.seconds);
    }
    GamePage* OpenAsIs(double seconds) {
        engine::Node* shell = ShellScenes::BuildShell();
        auto frames = static_cast<size_t>(seconds * 48000);
        shell->GetComponent<engine::AudioSource>()->SetClip(
            engine::AudioClip::FromPcm(std::vector<float>(frames * 2, 0.0f), 48000, 2, "song"));
        host.Step();
        SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
        EXPECT_TRUE(host.StepUntil([] { return GamePage::Current() && engine::SceneManager::ActiveSceneName() == "GameScene"; }, 300));
        // The shell's fader covers the screen until the page has faded in.
        EXPECT_TRUE(host.StepUntil([] {
            auto* shell = SharedResources::sharedResources;
            return shell && !shell->sceneFaderCanvas->activeInHierarchy();
        }, 120));
        return GamePage::Current();
    }

    static double AudioMs() { return SharedResources::Audio::GameSound->time() * 1000.0; }

    void PressStart(GamePage* page) {
        host.Tap(page->view().startGame->node()->rect.WorldRect().Center());
        host.Step(2);
    }

    static Vec2 LanePoint(int lane, float y) { return {(lane + 0.5f) * GameScene::LANE_WIDTH, y}; }

    bool OnPage(const std::string& page) { return engine::SceneManager::ActiveSceneName() == page; }

    static std::vector<nlohmann::json> Events(const std::string& name) {
        std::vector<nlohmann::json> out;
        for (const auto& e : gTrace)
            if (e["event"] == name) out.push_back(e);
        return out;
    }
};

} // namespace

TEST_F(GameSceneTest, TheSceneHoldsWhatThePageLooksUp) {
    GamePage* page = Open({Steady(4, 3000, 500), {}, 1500, 800});
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 4; ++i) {
        Vec2 anchor = page->view().startPositionCreateButton[i]->rect.WorldPosition();
        EXPECT_FLOAT_EQ(anchor.x, (i + 0.5f) * 270) << i;
        EXPECT_FLOAT_EQ(anchor.y, 1920) << i;   // the top edge of the play area
        engine::Rect lane = page->view().redButton[i]->node()->rect.WorldRect();
        EXPECT_FLOAT_EQ(lane.min.x, i * 270.0f) << i;
        EXPECT_FLOAT_EQ(lane.max.x, (i + 1) * 270.0f) << i;
        EXPECT_FALSE(page->view().redImage[i]->activeSelf()) << i;
    }
    EXPECT_EQ(page->view().oneRow->rect.RectSize(), (Vec2{270, 1920}));
    EXPECT_NE(page->view().TileStretched->GetChild(2)->GetComponent<engine::Scrollbar>(), nullptr);
    EXPECT_NE(page->view().pauseMenu->GetChild(1)->GetComponent<engine::Image>(), nullptr);
    EXPECT_FALSE(page->view().pauseMenu->activeSelf());
    EXPECT_NE(page->view().startGame->node()->GetChild(0)->GetComponent<engine::Image>(), nullptr);
    EXPECT_NE(page->view().startGame->node()->GetChild(1)->GetComponent<engine::RtlLabel>(), nullptr);
    EXPECT_EQ(page->view().txtButtonStart->text(), "Start");
    EXPECT_EQ(page->view().txtContinueWithAd->text(), "Continue");
    EXPECT_EQ(page->view().videoButton->onClick.listenerCount(), 1);   // continue by video
    ASSERT_NE(PoolManager::Instance, nullptr);
    EXPECT_EQ(PoolManager::Instance->allCreatedTile.size(), 7u);
    EXPECT_EQ(SharedData::ListCrownStars, std::vector<int>(6, 0));
    // Before the start, taps on empty lanes do nothing.
    host.Tap(LanePoint(1, 500));
    host.Step(3);
    EXPECT_FALSE(page->lost());
}

TEST_F(GameSceneTest, ATileSpawnsTimeToArriveBeforeItsNoteAndFallsForTheTravelTime) {
    // A = 800, T = 1148: the tile comes out on the first frame after the audio passes 348 ms.
    GamePage* page = Open({{{1148, 0, 2}, {6000, 0, 1}}, {}, 1500, 800});
    PressStart(page);
    double before = AudioMs();
    int frames = 0;
    while (page->tiles().empty() && frames++ < 120) {
        before = AudioMs();
        host.Step();
    }
    ASSERT_EQ(page->tiles().size(), 1u);
    EXPECT_LE(before, 348.0);
    EXPECT_GT(AudioMs(), 348.0);
    EXPECT_LT(AudioMs(), 348.0 + 17);
    const auto& tile = page->tiles()[0];
    EXPECT_EQ(tile->column, 2);
    EXPECT_FLOAT_EQ(tile->elapsed, 1500);
    EXPECT_FLOAT_EQ(tile->height, 480);
    EXPECT_EQ(tile->go->tag, "clickableButton");
    EXPECT_EQ(Events("spawn").size(), 1u);
    // 1500 ms later it has left the screen.
    float y = tile->go->rect.WorldPosition().y;
    host.Step(45);
    EXPECT_LT(tile->go->rect.WorldPosition().y, y - 1400 * 0.75f);
}

TEST_F(GameSceneTest, OneTilePerFrameAndThePoolGrowsOnTheEighthRequest) {
    // Ten entries all due before the start: they come out one per frame, while the audio waits.
    GamePage* page = Open({Steady(10, 0, 5), {}, 2000, 3000});
    // Open() stepped once after the page started; keep counting from here.
    std::vector<size_t> sizes{page->tiles().size()};
    std::vector<size_t> pool{PoolManager::Instance->allCreatedTile.size()};
    for (int f = 0; f < 12; ++f) {
        host.Step();
        sizes.push_back(page->tiles().size());
        pool.push_back(PoolManager::Instance->allCreatedTile.size());
    }
    for (size_t i = 1; i < sizes.size(); ++i) EXPECT_LE(sizes[i] - sizes[i - 1], 1u) << i;
    EXPECT_EQ(sizes.back(), 9u);   // ten entries, nine tiles
    EXPECT_EQ(Events("spawn").size(), 9u);
    // Seven tiles serve seven requests; the eighth, with the cursor's tile still falling, makes one more.
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] <= 7) EXPECT_EQ(pool[i], 7u) << i;
        else EXPECT_EQ(pool[i], sizes[i]) << i;
    }
    EXPECT_EQ(AudioMs(), 0.0);
}

TEST_F(GameSceneTest, AStretchedTileOfTwiceTheTravelTimeIsOneAndAHalfScreensTall) {
    GamePage* page = Open({{{100, 2000, 1}, {9000, 0, 0}}, {}, 1000, 800});
    host.StepUntil([&] { return !page->tiles().empty(); }, 10);
    ASSERT_EQ(page->tiles().size(), 1u);
    const auto& tile = page->tiles()[0];
    EXPECT_EQ(tile->go->tag, "strechedTile");
    EXPECT_FLOAT_EQ(tile->height, 1.5f * 1920);
    EXPECT_FLOAT_EQ(tile->elapsed, 2000);
    EXPECT_TRUE(tile->haveProgress);
    ASSERT_NE(tile->progress, nullptr);
    EXPECT_EQ(tile->progress, tile->go->GetChild(2)->GetComponent<engine::Scrollbar>());
    EXPECT_EQ(Events("spawn")[0]["kind"], "stretched");
}

TEST_F(GameSceneTest, AMissedTileLosesOnTheStepAfterItReachesItsEnd) {
    GamePage* page = Open({{{100, 0, 3}, {20000, 0, 0}}, {}, 1000, 800});
    PressStart(page);
    host.StepUntil([&] { return !page->tiles().empty(); }, 10);
    ASSERT_FALSE(page->tiles().empty());
    engine::Node* tile = page->tiles()[0]->go;
    const float endY = -2 - 480;
    ASSERT_TRUE(host.StepUntil([&] { return tile->rect.WorldPosition().y == endY; }, 120));
    EXPECT_FALSE(page->lost());
    host.Step();
    EXPECT_TRUE(page->lost());
    EXPECT_TRUE(page->view().pauseMenu->activeSelf());
    EXPECT_TRUE(SharedData::IsActivePauseMenu);
    EXPECT_FALSE(SharedResources::Audio::GameSound->isPlaying());
    EXPECT_TRUE(page->tiles().empty());
    EXPECT_FALSE(tile->activeSelf());   // back in the pool, hidden
    EXPECT_EQ(tile->parent()->name, "PoolHolder");
    ASSERT_EQ(Events("lose").size(), 1u);
    EXPECT_EQ(Events("lose")[0]["cause"], "missed");
    // 3.5 s later the result page opens with the hits made.
    host.Step(200);
    EXPECT_FALSE(OnPage("ResultPage"));
    ASSERT_TRUE(host.StepUntil([&] { return OnPage("ResultPage"); }, 60));
    EXPECT_EQ(SharedData::LastCount, 0);
    EXPECT_FALSE(SharedData::IsActivePauseMenu);
}

TEST_F(GameSceneTest, AWrongTapBlinksItsLaneThenLosesAndASecondOneDoesNothing) {
    GamePage* page = Open({{{9000, 0, 0}, {20000, 0, 0}}, {}, 1000, 800});
    PressStart(page);
    for (auto* b : page->view().redButton) EXPECT_EQ(b->onClick.listenerCount(), 1);
    host.Tap(LanePoint(2, 700));
    host.Step(2);   // the click comes with the release
    double clickMs = engine::Time::realtimeSinceStartup * 1000;
    for (auto* b : page->view().redButton) EXPECT_EQ(b->onClick.listenerCount(), 0);
    // A second wrong tap during the blink, on another lane.
    host.Tap(LanePoint(3, 700));
    struct Sample {
        double ms;
        bool shown;
    } samples[] = {{150, true}, {420, false}, {650, true}, {850, false}, {1050, true}, {1250, false}};
    for (const auto& s : samples) {
        host.StepUntil([&] { return engine::Time::realtimeSinceStartup * 1000 - clickMs >= s.ms; }, 200);
        EXPECT_EQ(page->view().redImage[2]->activeSelf(), s.shown) << s.ms;
        EXPECT_FALSE(page->view().redImage[3]->activeSelf()) << s.ms;
        EXPECT_FALSE(page->lost()) << s.ms;
    }
    host.StepUntil([&] { return engine::Time::realtimeSinceStartup * 1000 - clickMs >= 1400; }, 200);
    EXPECT_TRUE(page->lost());
    ASSERT_EQ(Events("lose").size(), 1u);
    EXPECT_EQ(Events("lose")[0]["cause"], "wrong_tap");
    ASSERT_TRUE(host.StepUntil([&] { return OnPage("ResultPage"); }, 260));
}

TEST_F(GameSceneTest, ATileMissedDuringTheBlinkLosesAtOnce) {
    GamePage* page = Open({{{900, 0, 0}, {20000, 0, 0}}, {}, 1000, 800});
    PressStart(page);
    host.StepUntil([&] { return !page->tiles().empty(); }, 30);
    host.Tap(LanePoint(3, 700));   // wrong tap while the tile in lane 0 falls untouched
    host.Step(2);
    double clickMs = engine::Time::realtimeSinceStartup * 1000;
    ASSERT_TRUE(host.StepUntil([&] { return page->lost(); }, 120));
    EXPECT_LT(engine::Time::realtimeSinceStartup * 1000 - clickMs, 1350);
    EXPECT_EQ(Events("lose")[0]["cause"], "missed");
    // The blink still finishes and its own loss changes nothing visible.
    host.StepUntil([&] { return Events("lose").size() == 2; }, 120);
    EXPECT_EQ(Events("lose").size(), 2u);
    EXPECT_TRUE(page->view().pauseMenu->activeSelf());
    EXPECT_FALSE(page->view().redImage[3]->activeSelf());
    ASSERT_TRUE(host.StepUntil([&] { return OnPage("ResultPage"); }, 300));
}

TEST_F(GameSceneTest, HoldingAStretchedTileFillsItsBarAndASecondHoldLeavesIt) {
    // a = 2D: the 2880-unit tile passes a point in 2000 x 2880 / 4800 = 1200 ms.
    Song song{{{1000, 2000, 1}, {20000, 0, 0}}, {}, 1000, 800};
    song.count = 100;   // far from the switch
    GamePage* page = Open(song);
    PressStart(page);
    host.StepUntil([&] { return !page->tiles().empty(); }, 60);
    auto tile = page->tiles()[0];
    auto point = [&] { return Vec2{(1 + 0.5f) * 270, std::max(tile->go->rect.WorldRect().min.y, 0.0f) + 24}; };
    host.StepUntil([&] { return tile->go->rect.WorldRect().min.y < 1500; }, 60);
    host.Touch(5, point(), engine::TouchPhase::Began);
    host.Step();
    EXPECT_EQ(page->count(), 1);
    EXPECT_TRUE(tile->clicked);
    for (int f = 0; f < 36; ++f) {   // 600 ms, following the tile
        host.Touch(5, point(), engine::TouchPhase::Moved);
        host.Step();
    }
    EXPECT_NEAR(tile->progress->size(), 0.5f, 0.03f);
    host.Touch(5, point(), engine::TouchPhase::Ended);
    host.Step();
    const float kept = tile->progress->size();
    EXPECT_FALSE(tile->haveProgress);
    host.Touch(6, point(), engine::TouchPhase::Began);
    host.Step();
    for (int f = 0; f < 12; ++f) {
        host.Touch(6, point(), engine::TouchPhase::Moved);
        host.Step();
    }
    EXPECT_EQ(page->count(), 2);   // a new touch counts again
    EXPECT_FLOAT_EQ(tile->progress->size(), kept);
    host.Touch(6, point(), engine::TouchPhase::Ended);
    host.Step(80);
    EXPECT_FALSE(page->lost());   // it was touched: safe at the end of its fall
}

TEST_F(GameSceneTest, AutoplayCompletesBothChartsAndTheResultPageShowsTheWholeScore) {
    // Thirty easy tiles: every hit adds 1/60, so the three stars light on hits 10, 20 and 30.
    Song song;
    song.easy = Steady(31, 1000, 200);
    song.hard = Steady(21, 900, 250);
    song.delay = 1200;
    song.delayB = 1000;
    song.timeToArrive = 800;
    song.timeToArriveB = 600;
    song.seconds = 8;
    ASSERT_NE(Open(song), nullptr);
    AutoPlayer autoplay;
    ASSERT_TRUE(host.StepUntil([&] { return !Events("switch").empty(); }, 60 * 12));
    // The switch restarts the song; the first hard tile comes TimeToArriveB before its note.
    EXPECT_LT(AudioMs(), 40);
    ASSERT_TRUE(host.StepUntil([&] {
        for (const auto& e : Events("spawn"))
            if (e["chart"] == "hard") return true;
        return false;
    }, 120));
    EXPECT_NEAR(AudioMs(), 900 - 600, 17);
    EXPECT_EQ(SharedData::ListCrownStars[0], 5);
    EXPECT_EQ(SharedData::ListCrownStars[1], 5);
    EXPECT_EQ(SharedData::ListCrownStars[2], 5);
    ASSERT_TRUE(host.StepUntil([&] { return OnPage("ResultPage"); }, 60 * 20));
    EXPECT_EQ(SharedData::LastCount, 30 + 20);
    EXPECT_EQ(Events("hit").size(), 50u);
    EXPECT_TRUE(Events("lose").empty());
    EXPECT_EQ(Events("complete").size(), 1u);
    host.Step();
    auto* shown = engine::Node::Find("ScoreText");
    ASSERT_NE(shown, nullptr);
    // The score counts up to the run's hits.
    EXPECT_TRUE(host.StepUntil([&] { return shown->GetComponent<engine::Label>()->text() == "50"; }, 3 * 60));
}

TEST_F(GameSceneTest, AutoplayTapsEachTileOnceWhereTilesOfALaneOverlap) {
    // Notes of one lane closer than a fifth of the travel time give overlapping tiles, and a touch
    // counts on every tile under it: a perfect player touches each tile where no other covers it.
    Song song;
    // Each chart's thresholds must come after the song's first 2 s, or the switch and the end
    // would come at once.
    song.easy = {{2500, 0, 0}, {2700, 0, 0}, {2900, 0, 0}, {3000, 0, 1}, {3000, 0, 3}, {3100, 0, 0},
                 {3500, 2400, 2}, {4500, 0, 2}, {4750, 0, 2}, {4800, 0, 1}, {4900, 0, 1}, {7000, 0, 3}};
    song.hard = {{2500, 0, 3}, {2650, 0, 3}, {2800, 0, 3}, {2900, 0, 0}, {3000, 0, 0}, {3100, 2000, 1},
                 {4200, 0, 1}, {4300, 0, 1}, {4400, 0, 0}, {6000, 0, 2}};
    song.delay = 1500;
    song.delayB = 1300;
    song.seconds = 8;
    ASSERT_NE(Open(song), nullptr);
    AutoPlayer autoplay;
    // Hits counted twice would raise both thresholds during the easy chart and the run would
    // never end: count what was hit either way.
    const bool completed = host.StepUntil([&] { return OnPage("ResultPage"); }, 60 * 25);
    const size_t tiles = (song.easy.size() - 1) + (song.hard.size() - 1);
    EXPECT_EQ(Events("spawn").size(), tiles);
    EXPECT_EQ(Events("hit").size(), tiles);
    EXPECT_TRUE(Events("lose").empty());
    ASSERT_TRUE(completed);
    EXPECT_EQ(SharedData::LastCount, static_cast<int>(tiles));
}

TEST_F(GameSceneTest, ASongWithoutHardChartValuesEndsAfterItsEasyChart) {
    Song song;
    song.easy = Steady(13, 1000, 300);
    song.hard = Steady(9, 900, 250);
    song.delayB = 0;   // as in the built-in catalog: no countB, speedB or timeArriveB
    song.timeToArriveB = 0;
    song.countB = 0;
    song.hard.clear();
    song.seconds = 7;
    ASSERT_NE(Open(song), nullptr);
    AutoPlayer autoplay;
    ASSERT_TRUE(host.StepUntil([&] { return OnPage("ResultPage"); }, 60 * 20));
    EXPECT_EQ(SharedData::LastCount, 12);
    EXPECT_TRUE(Events("switch").empty());
    EXPECT_TRUE(Events("lose").empty());
}

// Every text the player reads on the game screen, in one language: EN in ASCII, FA with no Latin
// letter or digit (numbers in Persian digits).
class GameSceneLanguage : public GameSceneTest, public ::testing::WithParamInterface<const char*> {
protected:
    static void CollectLabels(const engine::Node* node, std::vector<const engine::Label*>& out) {
        for (const auto& c : node->components())
            if (auto* label = dynamic_cast<const engine::Label*>(c.get())) out.push_back(label);
        for (const auto& child : node->children()) CollectLabels(child.get(), out);
    }
    // The texts of the game scene's labels that the player can see now.
    static std::vector<std::string> ShownTexts() {
        std::vector<const engine::Label*> labels;
        for (const auto& root : engine::World::roots()) CollectLabels(root.get(), labels);
        std::vector<std::string> texts;
        for (const auto* label : labels)
            if (label->node()->activeInHierarchy()) texts.push_back(label->text());
        return texts;
    }
    void ExpectInLanguage(const std::vector<std::string>& texts) {
        const bool persian = std::string(GetParam()) == "FA";
        for (const auto& text : texts) {
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find(LocalizationManager::MissingTextString), std::string::npos) << text;
            for (char32_t c : engine::DecodeUtf8(text)) {
                const bool latin = (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
                if (persian) EXPECT_FALSE(latin) << "\"" << text << "\"";
                else EXPECT_LT(c, 0x80u) << "\"" << text << "\"";
            }
        }
    }
};

TEST_P(GameSceneLanguage, EveryLabelReadsInTheLanguageAndNumbersInItsDigits) {
    LocalizationManager::LoadLocalizedText(GetParam());
    GamePage* page = Open({Steady(12, 1200, 300), {}, 1500, 800});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view().score->text(), LocalizationManager::GetLocalizedNumber(0));
    EXPECT_EQ(page->view().txtButtonStart->text(), LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Start));
    ExpectInLanguage(ShownTexts());
    // The loss panel's labels, and the score after hits.
    ExpectInLanguage({page->view().txtContinueWithAd->text()});
    AutoPlayer autoplay;
    ASSERT_TRUE(host.StepUntil([&] { return page->count() == 2; }, 240));
    host.Step();
    EXPECT_EQ(page->view().score->text(), LocalizationManager::GetLocalizedNumber(2));
    ExpectInLanguage(ShownTexts());
}

INSTANTIATE_TEST_SUITE_P(Languages, GameSceneLanguage, ::testing::Values("EN", "FA"));

// A song whose chart cannot be played: the easy one, or the hard one of a song that has hard-chart
// values. Either is found when the scene starts, before the player has played anything.
struct BadChart {
    const char* name;
    std::string easy;
    std::string hard;   // read only when the song has hard-chart values
};
void PrintTo(const BadChart& c, std::ostream* os) { *os << c.name; }

class UnplayableChart : public GameSceneTest, public ::testing::WithParamInterface<BadChart> {};

TEST_P(UnplayableChart, ShowsAMessageWithAWayBackToTheMainMenu) {
    test::SetChosenSong({.easy = GetParam().easy, .hard = GetParam().hard, .delay = 1500, .timeToArrive = 800, .count = 3,
                         .delayB = 1300, .timeToArriveB = 700, .countB = 3});
    GamePage* page = OpenAsIs(5);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->unplayable());
    EXPECT_TRUE(page->view().errorPanel->activeSelf());
    EXPECT_FALSE(page->view().startGame->node()->activeSelf());
    EXPECT_EQ(page->view().txtError->text(), "Something went wrong Try again later");
    EXPECT_EQ(page->view().txtErrorButton->text(), "Ok");
    host.Step(30);
    EXPECT_TRUE(page->tiles().empty());
    host.Tap(page->view().errorButton->node()->rect.WorldRect().Center());
    ASSERT_TRUE(host.StepUntil([&] { return OnPage("MainMenu"); }, 120));
}

const std::string kGoodChart = R"([{"time":1000,"column":0},{"time":1500,"column":1},{"time":2000,"column":2},{"time":2500,"column":3}])";

INSTANTIATE_TEST_SUITE_P(Charts, UnplayableChart,
                         ::testing::Values(BadChart{"EasyMissing", "", kGoodChart},
                                           BadChart{"EasyEmpty", "[]", kGoodChart},
                                           BadChart{"EasyNotAnArray", "{\"time\": 5}", kGoodChart},
                                           BadChart{"EasyCutShort", "[{\"time\": 1148,", kGoodChart},
                                           BadChart{"EasyTimeIsText", "[{\"time\": \"soon\"}]", kGoodChart},
                                           BadChart{"HardMissing", kGoodChart, ""},
                                           BadChart{"HardEmpty", kGoodChart, "[]"},
                                           BadChart{"HardCutShort", kGoodChart, "[{\"time\": 900,"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameSceneTest, EntriesOutsideTheFourLanesAreSkippedWithALogLine) {
    static std::vector<std::string> warnings;
    warnings.clear();
    engine::Log::SetListener([](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(line);
    });
    GamePage* page = Open({{{0, 0, 1}, {5, 0, 7}, {10, 0, -1}, {15, 0, 2}, {9000, 0, 0}}, {}, 2000, 800});
    host.Step(6);
    engine::Log::SetListener(nullptr);
    ASSERT_EQ(page->tiles().size(), 2u);
    EXPECT_EQ(page->tiles()[0]->column, 1);
    EXPECT_EQ(page->tiles()[1]->column, 2);
    int lines = 0;
    for (const auto& w : warnings)
        if (w.find("outside 0-3") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 2);
}

TEST_F(GameSceneTest, ATileUnderTheHeaderKeepsItsColourAndTheHeaderKeepsClearOfTheStatusBar) {
    GamePage* page = Open({{{1000, 0, 0}, {20000, 0, 0}}, {}, 1500, 800});
    PressStart(page);
    ASSERT_TRUE(host.StepUntil([&] { return !page->tiles().empty(); }, 120));
    engine::Node* tile = page->tiles()[0]->go;
    // Its lower edge a little inside the header band, under neither the bar nor the score.
    ASSERT_TRUE(host.StepUntil([&] { return tile->rect.WorldPosition().y < 1640; }, 60));
    auto renderer = engine::Renderer::CreateOffscreen();
    renderer->RenderFrame();
    auto pixels = renderer->ReadPixels();
    ASSERT_TRUE(pixels);
    auto at = [&](Vec2 canvas) {
        const size_t i = (static_cast<size_t>(1920 - canvas.y) * pixels->width + static_cast<size_t>(canvas.x)) * 4;
        return std::array<int, 3>{pixels->rgba[i], pixels->rgba[i + 1], pixels->rgba[i + 2]};
    };
    // An untapped tile is dark inside the header as below it (a tapped one is a light grey).
    for (float y : {1660.0f, 1700.0f}) {
        auto rgb = at({135, y});
        for (int c : rgb) EXPECT_LT(c, 80) << y;
    }
    // The header band lies under the lanes: the board beside the tile is the band's light colour.
    auto band = at({405, 1650});
    for (int c : band) EXPECT_GT(c, 240);
    // The bar, its plate and its milestones stay below the status-bar strip.
    const float safeTop = 1920 - GameScene::TOP_SAFE_AREA;
    for (const char* name : {"BarPlate", "BarRim", "ProgressBar"}) {
        engine::Node* n = engine::Node::Find(name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_LE(n->rect.WorldRect().max.y, safeTop) << name;
    }
    for (engine::Image* star : page->view().stars) EXPECT_LE(star->node()->rect.WorldRect().max.y, safeTop);
    EXPECT_LE(page->view().score->node()->rect.WorldRect().max.y, safeTop);
    // The score's shadow shows what the score shows.
    ASSERT_NE(page->view().scoreShadow, nullptr);
    EXPECT_EQ(page->view().scoreShadow->text(), page->view().score->text());
}

TEST_F(GameSceneTest, AHitFlashesAndPopsItsTileThenLeavesItTappedGrey) {
    Song song{{{1000, 0, 1}, {20000, 0, 0}}, {}, 1500, 800};
    song.count = 100;   // far from the switch
    GamePage* page = Open(song);
    PressStart(page);
    ASSERT_TRUE(host.StepUntil([&] { return !page->tiles().empty(); }, 120));
    engine::Node* tile = page->tiles()[0]->go;
    ASSERT_TRUE(host.StepUntil([&] { return tile->rect.WorldPosition().y < 1200; }, 60));
    engine::Node* flash = tile->FindChild(GameRules::TILE_FLASH);
    ASSERT_NE(flash, nullptr);
    EXPECT_FALSE(flash->activeSelf());
    host.Tap(tile->rect.WorldRect().Center());
    host.Step();
    ASSERT_EQ(page->count(), 1);
    auto* animator = tile->GetComponent<engine::Animator>();
    auto* glow = flash->GetComponent<engine::Animator>();
    ASSERT_TRUE(flash->activeSelf());
    EXPECT_EQ(animator->runtimeAnimatorController(), page->view()._clip);
    // Frame by frame for 0.3 s: the tile swells once and settles; the flash starts bright and fades out.
    float peak = 1, lastGlow = 1;
    for (int f = 0; f < 18; ++f) {
        host.Step();
        peak = std::max(peak, animator->Scale().x);
        EXPECT_LE(glow->Alpha(), lastGlow) << f;
        if (f == 0) {
            EXPECT_GT(glow->Alpha(), 0.5f);
        }
        lastGlow = glow->Alpha();
    }
    EXPECT_GT(peak, 1.04f);
    EXPECT_LT(peak, 1.1f);
    EXPECT_FLOAT_EQ(animator->Scale().x, 1);
    EXPECT_FLOAT_EQ(animator->Alpha(), 0.28f);   // the tapped grey
    EXPECT_FLOAT_EQ(glow->Alpha(), 0);
    // Back in the pool, the tile comes out again plain: no flash, no fade.
    ASSERT_TRUE(host.StepUntil([&] { return !tile->activeSelf(); }, 120));
    EXPECT_FALSE(flash->activeSelf());
    EXPECT_EQ(animator->runtimeAnimatorController(), nullptr);
}

// What lost the run stays marked while the loss panel shows: where the wrong tap landed, or where
// the missed tile left the board.
struct LossCase {
    const char* name;
    bool wrongTap;
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class LossMark : public GameSceneTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LossMark, ShowsWhereTheRunWasLostOverTheLossPanel) {
    GamePage* page = Open({{{900, 0, 2}, {20000, 0, 0}}, {}, 1000, 800});
    PressStart(page);
    ASSERT_TRUE(host.StepUntil([&] { return !page->tiles().empty(); }, 60));
    EXPECT_FALSE(page->view().tapMark->activeSelf());
    EXPECT_FALSE(page->view().missMark->activeSelf());
    const Vec2 tap{3.3f * GameScene::LANE_WIDTH, 612};
    if (GetParam().wrongTap) {
        // Tapped in lane 3 and hit quickly after, so the tile of lane 2 is still up when the run is lost.
        page->tiles()[0]->clicked = true;
        host.Tap(tap);
        host.Step(2);
        // Marked from the tap on, while the lane blinks.
        ASSERT_TRUE(page->view().tapMark->activeSelf());
        EXPECT_EQ(page->view().tapMark->rect.WorldRect().Center(), tap);
    }
    ASSERT_TRUE(host.StepUntil([&] { return page->lost(); }, 200));
    EXPECT_TRUE(page->view().pauseMenu->activeSelf());
    host.Step();
    EXPECT_TRUE(page->tiles().empty());   // the tiles still clear
    EXPECT_EQ(page->view().tapMark->activeSelf(), GetParam().wrongTap);
    EXPECT_EQ(page->view().missMark->activeSelf(), !GetParam().wrongTap);
    if (!GetParam().wrongTap) {
        // At the lower edge of lane 2, where its tile went off.
        engine::Rect mark = page->view().missMark->rect.WorldRect();
        EXPECT_FLOAT_EQ(mark.Center().x, 2.5f * GameScene::LANE_WIDTH);
        EXPECT_FLOAT_EQ(mark.min.y, 0);
    }
    // The marks are drawn after the loss panel, so it does not dim them.
    EXPECT_EQ(page->view().tapMark->parent(), page->view().pauseMenu->parent());
    EXPECT_GT(page->view().tapMark->GetSiblingIndex(), page->view().pauseMenu->GetSiblingIndex());
    EXPECT_GT(page->view().missMark->GetSiblingIndex(), page->view().pauseMenu->GetSiblingIndex());
    // Still shown until the result page takes over.
    host.Step(120);
    EXPECT_EQ(page->view().tapMark->activeSelf(), GetParam().wrongTap);
    EXPECT_EQ(page->view().missMark->activeSelf(), !GetParam().wrongTap);
}

INSTANTIATE_TEST_SUITE_P(Causes, LossMark,
                         ::testing::Values(LossCase{"WrongTap", true}, LossCase{"MissedTile", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The card over the start button: the song's title and artist, each line only when known.
struct SongCardCase {
    const char* name;
    const char* title;
    const char* artist;
};
void PrintTo(const SongCardCase& c, std::ostream* os) { *os << c.name; }

class SongCard : public GameSceneTest, public ::testing::WithParamInterface<SongCardCase> {};

TEST_P(SongCard, ShowsWhatIsKnownOfTheSongUntilTheRunStarts) {
    const std::string title = GetParam().title, artist = GetParam().artist;
    test::SetChosenSong({.title = title, .artist = artist});
    GamePage* page = Open({Steady(4, 3000, 500), {}, 1500, 800});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view().songCard->activeSelf(), !title.empty() || !artist.empty());
    EXPECT_EQ(page->view().txtSongTitle->node()->activeSelf(), !title.empty());
    EXPECT_EQ(page->view().txtSongArtist->node()->activeSelf(), !artist.empty());
    EXPECT_EQ(page->view().txtSongTitle->text(), title);
    EXPECT_EQ(page->view().txtSongArtist->text(), artist);
    PressStart(page);
    EXPECT_FALSE(page->view().songCard->activeSelf());
    SharedData::SongTitle.clear();
    SharedData::SongArtist.clear();
}

INSTANTIATE_TEST_SUITE_P(Songs, SongCard,
                         ::testing::Values(SongCardCase{"Both", "First Light", "Lumen Drift"},
                                           SongCardCase{"ArtistOnly", "", "Lumen Drift"},
                                           SongCardCase{"Neither", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(GameSceneLanguage, TheSwitchToTheHardChartShowsABannerForAMoment) {
    LocalizationManager::LoadLocalizedText(GetParam());
    Song song;
    song.easy = Steady(31, 1000, 200);
    song.hard = Steady(21, 2900, 250);
    song.delay = 1200;
    song.delayB = 1000;
    song.seconds = 8;
    GamePage* page = Open(song);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->view().hardBanner->activeSelf());
    AutoPlayer autoplay;
    ASSERT_TRUE(host.StepUntil([&] { return !Events("switch").empty(); }, 60 * 12));
    host.Step();
    ASSERT_TRUE(page->view().hardBanner->activeSelf());
    EXPECT_EQ(page->view().txtHardBanner->text(), LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::HardRound));
    ExpectInLanguage({page->view().txtHardBanner->text()});
    // It stays while the first hard tiles come, then goes: frames of game time, 60 a second.
    const int frames = static_cast<int>(GamePage::HARD_BANNER_MS * 60 / 1000);
    host.Step(frames - 10);
    EXPECT_TRUE(page->view().hardBanner->activeSelf());
    host.Step(20);
    EXPECT_FALSE(page->view().hardBanner->activeSelf());
    EXPECT_TRUE(Events("lose").empty());
}

// ---- The keyboard's lanes -------------------------------------------------------------------------

namespace {
engine::Node* KeyLight(int lane) { return GamePage::Current()->node()->GetComponent<LaneKeys>()->lights[lane]; }

// Presses and releases a key over the next two frames.
void PressKey(engine::HeadlessHost& host, const std::string& key) {
    host.Key(key, true);
    host.Step();
    host.Key(key, false);
    host.Step();
}
} // namespace

// Two tiles close together in lane 2 (J): each press takes the lowest tile not touched yet, so
// two presses score both, although the first tile is still on screen when the second comes.
//   lane 2:  |1000 ms  |1300 ms
//   J:           down-up    down-up
TEST_F(GameSceneTest, ALaneKeyTouchesItsLanesLowestTileAndLightsTheLaneWhileHeld) {
    Song song{{{1000, 0, 2}, {1300, 0, 2}, {20000, 0, 0}}, {}, 1000, 800};
    song.count = 100;   // far from the switch: the page stays
    GamePage* page = Open(song);
    PressStart(page);
    ASSERT_TRUE(host.StepUntil([&] { return page->tiles().size() == 2; }, 60));
    auto first = page->tiles()[0], second = page->tiles()[1];
    ASSERT_TRUE(host.StepUntil([&] { return second->go->rect.WorldRect().min.y < 1800; }, 60));
    for (int lane = 0; lane < 4; ++lane) EXPECT_FALSE(KeyLight(lane)->activeSelf()) << lane;
    host.Key("J", true);
    host.Step();
    EXPECT_EQ(page->count(), 1);
    EXPECT_TRUE(first->clicked);
    EXPECT_FALSE(second->clicked);
    EXPECT_TRUE(KeyLight(2)->activeSelf());
    EXPECT_FALSE(KeyLight(1)->activeSelf());
    host.Step(3);
    EXPECT_TRUE(KeyLight(2)->activeSelf());   // lit as long as the key is down
    host.Key("J", false);
    host.Step();
    EXPECT_FALSE(KeyLight(2)->activeSelf());
    PressKey(host, "J");
    EXPECT_EQ(page->count(), 2);
    EXPECT_TRUE(second->clicked);
    ASSERT_EQ(Events("hit").size(), 2u);
    EXPECT_EQ(Events("hit")[0]["lane"], 2);
    EXPECT_EQ(Events("hit")[1]["lane"], 2);
    // Both were touched: they end their fall safely.
    host.Step(90);
    ASSERT_EQ(GamePage::Current(), page);
    EXPECT_FALSE(page->lost());
}

// A key on a lane without a tile touches the lane's centre: a wrong tap, as a finger there is.
TEST_F(GameSceneTest, ALaneKeyOnAnEmptyLaneIsAWrongTap) {
    GamePage* page = Open({{{9000, 0, 0}, {20000, 0, 0}}, {}, 1000, 800});
    PressStart(page);
    PressKey(host, "K");
    EXPECT_EQ(page->count(), 0);
    ASSERT_TRUE(page->view().tapMark->activeSelf());
    EXPECT_EQ(page->view().tapMark->rect.WorldRect().Center(), (Vec2{3.5f * GameScene::LANE_WIDTH, 960}));
    ASSERT_TRUE(host.StepUntil([&] { return page->lost(); }, 120));
    ASSERT_EQ(Events("lose").size(), 1u);
    EXPECT_EQ(Events("lose")[0]["cause"], "wrong_tap");
}

// Holding the key holds a stretched tile: its touch follows the tile down, so the bar fills with
// the time held, stops where the key was let go, and fills whole when held to the end.
// a = 2D: the 2880-unit tile passes a point in 2000 x 2880 / 4800 = 1200 ms (72 frames).
struct HoldCase {
    const char* name;
    int frames;
    float progress;
};
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }
class KeyHold : public GameSceneTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(KeyHold, HoldingTheKeyHoldsAStretchedTile) {
    Song song{{{1000, 2000, 1}, {20000, 0, 0}}, {}, 1000, 800};
    song.count = 100;   // far from the switch
    GamePage* page = Open(song);
    PressStart(page);
    ASSERT_TRUE(host.StepUntil([&] { return !page->tiles().empty(); }, 60));
    auto tile = page->tiles()[0];
    ASSERT_TRUE(host.StepUntil([&] { return tile->go->rect.WorldRect().min.y < 1500; }, 60));
    host.Key("F", true);
    host.Step();
    EXPECT_EQ(page->count(), 1);
    for (int f = 0; f < GetParam().frames; ++f) {
        host.Key("F", true, true);   // the keyboard repeats a held key: not a new press
        host.Step();
    }
    EXPECT_EQ(page->count(), 1);
    EXPECT_NEAR(tile->progress->size(), GetParam().progress, 0.03f);
    host.Key("F", false);
    host.Step();
    EXPECT_FALSE(tile->haveProgress);
    const float kept = tile->progress->size();
    host.Step(5);
    EXPECT_FLOAT_EQ(tile->progress->size(), kept);
    host.Step(80);
    EXPECT_FALSE(page->lost());
}

INSTANTIATE_TEST_SUITE_P(Holds, KeyHold,
                         ::testing::Values(HoldCase{"HalfItsPassage", 36, 0.5f}, HoldCase{"ToItsEnd", 80, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key held down (and repeating) touches only once: the next tile of its lane needs a new press,
// and without one it is missed.
TEST_F(GameSceneTest, AHeldKeyDoesNotTouchTheNextTileOfItsLane) {
    Song song{{{1000, 0, 0}, {1500, 0, 0}, {20000, 0, 1}}, {}, 1000, 800};
    song.count = 100;   // far from the switch
    GamePage* page = Open(song);
    PressStart(page);
    ASSERT_TRUE(host.StepUntil([&] { return !page->tiles().empty(); }, 60));
    ASSERT_TRUE(host.StepUntil([&] { return page->tiles()[0]->go->rect.WorldRect().min.y < 1000; }, 60));
    host.Key("D", true);
    host.Step();
    EXPECT_EQ(page->count(), 1);
    ASSERT_TRUE(host.StepUntil([&] {
        host.Key("D", true, true);
        return page->lost();
    }, 200));
    EXPECT_EQ(page->count(), 1);
    ASSERT_EQ(Events("lose").size(), 1u);
    EXPECT_EQ(Events("lose")[0]["cause"], "missed");
}

// The keys stored in the profile play the lanes; the defaults then play nothing.
TEST_F(GameSceneTest, StoredLaneKeysPlayTheirLanes) {
    engine::Prefs::SetString("laneKey0", "A");
    engine::Prefs::SetString("laneKey3", "Space");
    Song song{{{1000, 0, 0}, {1000, 0, 3}, {20000, 0, 1}}, {}, 1000, 800};
    song.count = 100;   // far from the switch: the page stays
    GamePage* page = Open(song);
    PressStart(page);
    ASSERT_TRUE(host.StepUntil([&] { return page->tiles().size() == 2; }, 60));
    host.Step(20);
    PressKey(host, "D");   // not a lane's key any more: nothing, not even a wrong tap
    EXPECT_EQ(page->count(), 0);
    EXPECT_FALSE(page->view().tapMark->activeSelf());
    PressKey(host, "A");
    PressKey(host, "Space");
    EXPECT_EQ(page->count(), 2);
    EXPECT_TRUE(page->tiles()[0]->clicked);
    EXPECT_TRUE(page->tiles()[1]->clicked);
}
