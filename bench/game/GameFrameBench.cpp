// bench game.frame_us_p50 / game.frame_us_p99: the cost of one headless frame of the game scene
// (spawning, tile motion, touch judging, score and bar) with a dense chart and autoplay on. Uses the
// densest demo chart when its song folder is given (argv[1] or TESSALY_BENCH_SONG), else a chart
// of its own with a note every 100 ms and held notes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/Log.h"
#include "engine/ui/EventSystem.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/SongFolder.h"
#include "game/progression/ResultPage.h"
#include "game/progression/SharedData.h"
#include "game/shell/Config.h"
#include "game/shell/LocalizationManager.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"

using namespace tessaly;

int main(int argc, char** argv) {
    engine::Log::SetMinLevel(engine::LogLevel::Error);
    engine::HeadlessHost host(60);
    engine::AudioDevice::OpenVirtual(true);
    engine::EventSystem::Install();
    LocalizationManager::LoadLocalizedText("EN");
    GameScene::Register();
    ResultPage::Register();
    ShellScenes::RegisterShellScenes();

    const char* dir = argc > 1 ? argv[1] : std::getenv("TESSALY_BENCH_SONG");
    std::string error;
    std::optional<SongFolder> song = dir ? SongFolder::Read(dir, error) : std::nullopt;
    double seconds = 60;
    if (song) {
        song->Apply();
        seconds = 0;
    } else {
        nlohmann::json chart = nlohmann::json::array();
        for (int i = 0; i < 560; ++i)
            chart.push_back({{"time", 1000 + i * 100}, {"elapsed", i % 23 == 0 ? 2600 : 0}, {"column", (i * 7) % 4}});
        SharedData::MusicNoteEasy = chart.dump();
        SharedData::MusicNoteHard = chart.dump();
        SharedData::Delay = SharedData::DelayB = 1500;
        SharedData::TimeToArrive = SharedData::TimeToArriveB = 800;
        SharedData::CountButtonEasyLevel = SharedData::CountButtonHardLevel = 100000;   // no switch
    }
    engine::Node* shell = ShellScenes::BuildShell();
    auto* source = shell->GetComponent<engine::AudioSource>();
    if (song) {
        auto clip = song->LoadClip();
        clip->WaitUntilDone(std::chrono::seconds(30));
        source->SetClip(clip);
    } else {
        source->SetClip(engine::AudioClip::FromPcm(std::vector<float>(static_cast<size_t>(seconds * 48000) * 2, 0.f),
                                                   48000, 2, "bench"));
    }
    host.Step();
    SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
    AutoPlayer autoplay;
    host.StepUntil([] { return GamePage::Current() != nullptr; }, 300);
    host.Step(30);

    std::vector<double> us;
    for (int f = 0; f < 60 * 50 && GamePage::Current() && !GamePage::Current()->lost(); ++f) {
        auto t0 = std::chrono::steady_clock::now();
        host.Step();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    if (us.empty()) {
        std::fprintf(stderr, "bench_game_frame: the game scene did not run\n");
        return 1;
    }
    std::sort(us.begin(), us.end());
    std::printf("bench game.frame_us_p50 %.1f us\n", us[us.size() / 2]);
    std::printf("bench game.frame_us_p99 %.1f us\n", us[us.size() * 99 / 100]);
    engine::Engine::Reset();
    return 0;
}
