// The audio/visual offset on the game scene: tiles spawn and move by the song's clock held back
// by the offset, while the loss still saves the song's own time. Headless at 100 fps, so a frame
// is 10 ms and offsets in tens of ms shift the board by whole frames.
#include "IgnoreLeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "game/gameplay/GamePage.h"
#include "game/pages/GamePages.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/AudioSettings.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "game/state/SharedState.h"
#include "game/state/TempProfile.h"

using namespace tessaly;

namespace {

constexpr int FPS = 100;
// The chart: A = 800 and a first note at 1148 ms, so with no offset its tile comes out on the
// first frame after the song passes 348 ms (350 ms, at 10 ms a frame) and falls for D = 1500 ms.
constexpr int ARRIVE = 800;
constexpr int TRAVEL = 1500;
constexpr long long FIRST_NOTE = 1148;
constexpr double SPAWN_MS_WITHOUT_OFFSET = 350;
constexpr float TOP = 1920;
constexpr float BOTTOM = -2 - 1920 * 0.25f;   // below the screen by the tile's height

// Where a tile spawned at song time 350 ms without offset is at song time `ms`.
float FallWithoutOffset(double ms) {
    // The motion's first step runs on the spawn frame, so the tile is one frame in already.
    const double k = std::clamp((ms - SPAWN_MS_WITHOUT_OFFSET + 1000.0 / FPS) / TRAVEL, 0.0, 1.0);
    return TOP + static_cast<float>(k) * (BOTTOM - TOP);
}

class TileClockOffsetTest : public ::testing::TestWithParam<int> {
protected:
    TempProfile profile;
    engine::HeadlessHost host{FPS};

    std::vector<std::string> log;

    void SetUp() override {
        engine::Log::SetListener([this](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
        engine::AudioDevice::OpenVirtual(true);
        LocalizationManager::LoadLocalizedText("EN");
        GamePages::RegisterAll();
    }
    void TearDown() override {
        engine::Log::SetListener(nullptr);
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        engine::AudioDevice::Close();
        SharedResources::CURRENT_PAGE.clear();
    }

    GamePage* OpenAndStart() {
        nlohmann::json chart = nlohmann::json::array();
        for (long long t : {FIRST_NOTE, 6000LL, 7000LL}) chart.push_back({{"time", t}, {"elapsed", 0}, {"column", 2}});
        test::SetChosenSong({.easy = chart.dump(), .hard = "", .delay = TRAVEL, .timeToArrive = ARRIVE, .count = 2,
                             .countB = 0});
        engine::Node* shell = ShellScenes::BuildShell();
        shell->GetComponent<engine::AudioSource>()->SetClip(
            engine::AudioClip::FromPcm(std::vector<float>(10 * 48000 * 2, 0.0f), 48000, 2, "song"));
        host.Step();
        SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
        EXPECT_TRUE(host.StepUntil([] { return GamePage::Current() && engine::SceneManager::ActiveSceneName() == "GameScene"; }, 600));
        EXPECT_TRUE(host.StepUntil([] { return !SharedResources::sharedResources->sceneFaderCanvas->activeInHierarchy(); }, 300));
        GamePage* page = GamePage::Current();
        if (!page) return nullptr;
        host.Tap(page->view().startGame->node()->rect.WorldRect().Center());
        host.Step(2);
        return page;
    }

    static double SongMs() { return SharedResources::Audio::GameSound->time() * 1000.0; }
};

TEST_P(TileClockOffsetTest, TheOffsetMovesTheSpawnAndTheFallByExactlyItsValue) {
    const int offset = GetParam();
    ASSERT_TRUE(AudioSettings::SaveOffset(offset));
    GamePage* page = OpenAndStart();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->offsetMs(), offset);
    ASSERT_TRUE(host.StepUntil([page] { return !page->tiles().empty(); }, 400));
    EXPECT_NEAR(SongMs(), SPAWN_MS_WITHOUT_OFFSET + offset, 0.01);

    // Every frame of the fall, the tile is where it would be without offset `offset` ms earlier.
    engine::Node* tile = page->tiles().front()->go;
    int frames = 0;
    while (!page->tiles().empty() && !page->lost() && frames++ < 400) {
        ASSERT_NEAR(tile->rect.WorldPosition().y, FallWithoutOffset(SongMs() - offset), 0.05)
            << "at " << SongMs() << " ms of the song";
        host.Step();
    }
    // The untouched tile lost the run on the frame after its fall: the saved time is the song's
    // own (later by the offset), not the tiles' clock (which would read the same for every offset).
    ASSERT_TRUE(page->lost());
    EXPECT_NEAR(page->savedTime() * 1000.0, SPAWN_MS_WITHOUT_OFFSET + TRAVEL + 1000.0 / FPS + offset, 0.05);
    // The end of the song says how often the output ran dry.
    EXPECT_NE(std::find(log.begin(), log.end(), "Audio: 0 underruns while the song played (lost, the virtual device)"),
              log.end());
}

INSTANTIATE_TEST_SUITE_P(Offsets, TileClockOffsetTest, ::testing::Values(-300, -120, 0, 40, 250, 300),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return (info.param < 0 ? "minus" : "plus") + std::to_string(std::abs(info.param)) + "ms";
                         });

TEST(TileClockOffsetRangeTest, AStoredOffsetOutOfRangePlaysWithNone) {
    TempProfile profile;
    engine::Prefs::SetInt(AudioSettings::KEY_OFFSET, 900);
    EXPECT_EQ(AudioSettings::OffsetMs(), 0);
}

} // namespace
