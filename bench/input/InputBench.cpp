// bench input.key_to_judge_ms: from the moment a key event reaches the window's event queue to
// the frame whose touch judging sees the key's touch, on the window host at 60 and at 144 frames a
// second (paced by the host, software renderer), while a run plays under autoplay: tiles fall in
// lanes 1-3 and a second thread presses lane 4's key at random moments. Each press is stamped with
// the performance counter just before it is pushed; a behaviour that updates right after the game
// page reads the stamp when the press's touch begins. Limits: p99 <= 17 ms at 60 fps, <= 7 ms at
// 144 fps. Without a display it starts itself again under xvfb-run.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/WindowHost.h"
#include "engine/input/Input.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/routine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/LaneKeys.h"
#include "game/pages/GamePages.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

using namespace tessaly;

namespace {

constexpr int PRESSES = 400;
constexpr int PROBE_LANE = 3;   // K: no tile ever falls there

std::atomic<Uint64> gPushedAt{0};
std::atomic<bool> gSeen{false};
std::atomic<bool> gReleased{true};
std::vector<double> gLatencyMs;

// Updates after the game page (behaviours update in creation order), so it sees this frame's
// touches just after the page has judged them.
class JudgeProbe : public engine::Cloneable<JudgeProbe, engine::Behaviour> {
public:
    void Update() override {
        for (const engine::Touch& t : engine::Input::touches()) {
            if (t.fingerId != LaneKeys::KEY_FINGER + PROBE_LANE) continue;
            if (t.phase == engine::TouchPhase::Began) {
                const Uint64 now = SDL_GetPerformanceCounter();
                gLatencyMs.push_back(static_cast<double>(now - gPushedAt.load()) * 1000.0 /
                                     static_cast<double>(SDL_GetPerformanceFrequency()));
                gSeen = true;
            } else if (t.phase == engine::TouchPhase::Ended) {
                gReleased = true;
            }
        }
    }
};

SDL_Event Key(Uint32 type, SDL_Window* window) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_k;
    e.key.keysym.scancode = SDL_SCANCODE_K;
    e.key.windowID = SDL_GetWindowID(window);
    return e;
}

// A long run of tiles in lanes 1-3 every 150 ms, over a minute of silence.
void SetUpSong() {
    nlohmann::json chart = nlohmann::json::array();
    for (int i = 0; i < 400; ++i) chart.push_back({{"time", 1000 + i * 150}, {"elapsed", 0}, {"column", i % 3}});
    SharedData::MusicNoteEasy = chart.dump();
    SharedData::MusicNoteHard.clear();
    SharedData::Delay = 1500;
    SharedData::TimeToArrive = 800;
    SharedData::CountButtonEasyLevel = 100000;   // never the switch
    SharedData::DelayB = SharedData::TimeToArriveB = SharedData::CountButtonHardLevel = 0;
    engine::Node* shell = ShellScenes::BuildShell();
    shell->GetComponent<engine::AudioSource>()->SetClip(
        engine::AudioClip::FromPcm(std::vector<float>(48000 * 70 * 2, 0.0f), 48000, 2, "song"));
}

struct Figures {
    double p50 = 0, p99 = 0;
    double framesPerSecond = 0;   // the rate the window kept while measured
    size_t samples = 0;
    bool ok = false;
};

Figures Measure(int fps) {
    Figures f;
    gLatencyMs.clear();
    engine::Time::targetFrameRate = fps;
    engine::WindowHost::Options options;
    options.vsync = false;   // paced by the host to `fps`
    auto window = std::make_unique<engine::WindowHost>(options);
    if (!window->ok()) return f;
    engine::AudioDevice::OpenVirtual(true);   // the song follows the window's real clock
    LocalizationManager::LoadLocalizedText("EN");
    GamePages::RegisterAll();
    SetUpSong();
    AutoPlayer autoplay;
    window->RunOneFrame();
    SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
    for (int i = 0; i < 600 && !(GamePage::Current() && GamePage::Current()->running() &&
                                 !GamePage::Current()->tiles().empty());
         ++i)
        window->RunOneFrame();
    GamePage* page = GamePage::Current();
    if (!page || page->tiles().empty()) {
        std::fprintf(stderr, "bench_input: the run did not start (page %d, scene %s)\n", page != nullptr, engine::SceneManager::ActiveSceneName().c_str());
        return f;
    }
    // Lane 4's key is the probe: its touches on the empty lane must not count as wrong taps.
    page->view().redButton[PROBE_LANE]->onClick.RemoveAllListeners();
    page->node()->AddComponent<JudgeProbe>();
    // The shell sets the game's rate of 60 when it wakes: the rate measured is set after it.
    engine::Time::targetFrameRate = fps;
    const long long firstFrame = engine::Time::frameCount;
    const Uint64 firstCounter = SDL_GetPerformanceCounter();

    std::atomic<bool> done{false};
    SDL_Window* sdlWindow = window->window();
    std::thread presser([&] {
        std::mt19937 random(12345u + static_cast<unsigned>(fps));
        const double period = 1.0 / fps;
        std::uniform_real_distribution<double> wait(0.0, 1.5 * period);
        for (int i = 0; i < PRESSES; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(wait(random)));
            gSeen = false;
            gReleased = false;
            gPushedAt = SDL_GetPerformanceCounter();
            SDL_Event down = Key(SDL_KEYDOWN, sdlWindow);
            SDL_PushEvent(&down);
            for (int spin = 0; !gSeen && spin < 20000; ++spin) std::this_thread::sleep_for(std::chrono::microseconds(50));
            SDL_Event up = Key(SDL_KEYUP, sdlWindow);
            SDL_PushEvent(&up);
            for (int spin = 0; !gReleased && spin < 20000; ++spin) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        done = true;
    });
    while (!done) window->RunOneFrame();
    presser.join();
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - firstCounter) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    f.framesPerSecond = static_cast<double>(engine::Time::frameCount - firstFrame) / seconds;
    const bool lost = page->lost();
    window.reset();
    engine::Engine::Reset();
    engine::EventSystem::Reset();
    engine::AudioDevice::Close();
    SharedResources::CURRENT_PAGE.clear();
    if (lost) std::fprintf(stderr, "bench_input: the run was lost at %d fps\n", fps);
    std::vector<double> ms = gLatencyMs;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.p50 = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.samples = ms.size();
    f.ok = !lost;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        if (argc > 1) {
            std::fputs("bench_input: no display, even under xvfb-run\n", stderr);
            return 1;
        }
        // The window needs a display: a virtual one.
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", argv[0], "--under-xvfb",
               static_cast<char*>(nullptr));
        std::fputs("bench_input: no display and no xvfb-run: skipped\n", stderr);
        return 0;
    }
    // The game's records go into a profile of the bench's own, not the folder it was started in.
    char pattern[] = "/tmp/tessaly-bench-input-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::filesystem::path data = pattern;
    engine::Files::SetPersistentDataPath(data);
    engine::Log::SetMinLevel(engine::LogLevel::Error);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int status = 0;
    const struct {
        int fps;
        double limit;
    } rates[] = {{60, 17.0}, {144, 7.0}};
    for (const auto& rate : rates) {
        Figures f = Measure(rate.fps);
        if (!f.ok) {
            std::fprintf(stderr, "bench_input: no figures at %d fps\n", rate.fps);
            status = 1;
            continue;
        }
        std::fprintf(stderr, "bench_input: %zu presses at %d fps (the window kept %.1f)\n", f.samples, rate.fps,
                     f.framesPerSecond);
        std::printf("bench input.key_to_judge_ms_p50@%dfps %.2f ms\n", rate.fps, f.p50);
        std::printf("bench input.key_to_judge_ms_p99@%dfps %.2f ms (limit %.0f)%s\n", rate.fps, f.p99, rate.limit,
                    f.p99 <= rate.limit ? "" : " OVER");
    }
    engine::Prefs::Close();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return status;
}
