// tessaly: the game. Chooses the host (window or headless), registers the scenes and runs the loop.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/audio/AudioDevice.h"
#include "engine/platform/HostOptions.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/routine/Workers.h"
#include "engine/render/Renderer.h"
#include "engine/host/WindowHost.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Gallery.h"
#include "game/ads/HouseAds.h"
#include "game/pages/GamePages.h"
#include "game/pages/PlaySong.h"
#include "game/gameplay/GameTrace.h"
#include "game/gameplay/InputRecorder.h"
#include "game/gameplay/InputScript.h"
#include "game/state/AccountManager.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "game/shell/SharedResources.h"
#include "game/net/ApiTool.h"
#include "game/net/APIs.h"
#include "game/net/Crypto.h"
#include "game/net/JsonHelper.h"
#include "game/net/Asset.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/AudioSettings.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

const char* USAGE =
    "usage: tessaly [options]\n"
    "  --headless              run without a window on a fixed-step clock\n"
    "  --frames N              stop after N frames at the latest (headless default: 600;\n"
    "                          a headless --song run stops by itself when the song ends)\n"
    "  --fps F                 target frame rate (default 60)\n"
    "  --scene NAME            start in this scene (default SplashScreen: the game's start-up)\n"
    "  --screenshot DIR        write PNG screenshots of chosen frames into DIR\n"
    "  --screenshot-frames L   frames to capture: a list like 1,60,120 or every:N (default: the last frame)\n"
    "  --api NAME              run one game-server operation (e.g. GetAssetsCatalog) and print the reply\n"
    "  --play-song N           play catalog song N as a player's copy gets it (catalog refresh,\n"
    "                          files from the content server through the preparation screen)\n"
    "  --song DIR              play the song in DIR (song.json, its MP3 and both charts)\n"
    "  --autoplay              let a perfect player play the song\n"
    "  --trace FILE            write the game's events as JSON Lines (docs/trace.md)\n"
    "  --input FILE            replay scripted touches and keys by frame, or a recording (docs/input.md)\n"
    "  --record FILE           write what the player does in the window (touches, keys, back) as\n"
    "                          an --input script that replays the session headless\n"
    "  --fixed-step            the window runs on the headless host's clock: every frame 1/F s,\n"
    "                          background work done before each frame, the sound device virtual\n"
    "  --lang EN|FA            language of the screens (stored as the player's choice)\n"
    "  --ads MODE              what the desktop house video provider does: play, none, fail,\n"
    "                          network or expire, or per provider: tapsell=none,admob=play\n"
    "  --help                  print this text\n";

struct Options {
    bool headless = false;
    long long frames = -1;
    int fps = 60;
    std::string scene;
    std::filesystem::path screenshotDir;
    std::set<long long> shotFrames;
    long long shotEvery = 0;
    std::string api;
    bool languageGiven = false;
    std::filesystem::path record;
    bool fixedStep = false;
    tessaly::PlaySong::Options play;
};

bool ParseFrameList(const std::string& text, Options& o) {
    if (text.rfind("every:", 0) == 0) {
        o.shotEvery = std::atoll(text.c_str() + 6);
        return o.shotEvery > 0;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        long long n = std::strtoll(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || n <= 0) return false;
        o.shotFrames.insert(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--lang") o.languageGiven = true;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--record" && value(v)) {
            o.record = v;
        } else if (a == "--fixed-step") {
            o.fixedStep = true;
        } else if (a == "--frames" && value(v)) {
            o.frames = std::atoll(v.c_str());
        } else if (a == "--fps" && value(v)) {
            o.fps = std::atoi(v.c_str());
            if (o.fps <= 0) return false;
        } else if (a == "--scene" && value(v)) {
            o.scene = v;
        } else if (a == "--screenshot" && value(v)) {
            o.screenshotDir = v;
        } else if (bool bad = false; tessaly::PlaySong::ParseOption(argc, argv, i, o.play, bad)) {
            if (bad) return false;
        } else if (a == "--ads" && value(v)) {
            if (!tessaly::HouseAds::Configure(v)) {
                std::fprintf(stderr, "tessaly: --ads %s: expected play, none, fail, network or expire\n", v.c_str());
                return false;
            }
        } else if (a == "--api" && value(v)) {
            o.api = v;
        } else if (a == "--screenshot-frames" && value(v)) {
            if (!ParseFrameList(v, o)) return false;
        } else {
            std::fprintf(stderr, "tessaly: unknown or incomplete option %s\n", a.c_str());
            return false;
        }
    }
    if (o.headless && !o.record.empty()) {
        std::fputs("tessaly: --record records a window session; a headless run replays its --input as it is\n", stderr);
        return false;
    }
    return true;
}

bool Wanted(const Options& o, long long frame, long long last) {
    if (o.screenshotDir.empty()) return false;
    if (o.shotEvery > 0) return frame % o.shotEvery == 0;
    if (!o.shotFrames.empty()) return o.shotFrames.count(frame) > 0;
    return frame == last;
}

void Shoot(engine::Renderer& r, const Options& o, long long frame) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06lld.png", frame);
    std::filesystem::path file = o.screenshotDir / name;
    if (r.SaveScreenshot(file)) engine::Log::Info("Screenshot " + file.string());
    else engine::Log::Error("Screenshot failed: " + file.string());
}

// The scripted input of a run without --song.
std::unique_ptr<tessaly::InputScript> gScreensScript;
// What the player does in the window, with --record.
std::unique_ptr<tessaly::InputRecorder> gRecorder;

// Tears the game down in order: scenes (and the sound sources on them) before the audio device,
// then the background threads. A song that could not be played makes the exit status 1.
int Shutdown(int code) {
    int played = tessaly::PlaySong::End();
    if (code == 0) code = played;
    tessaly::GameTrace::Close();
    // Its last line names the last frame that ran: before the clocks are reset.
    gRecorder.reset();
    gScreensScript.reset();
    engine::Engine::Reset();
    engine::AudioDevice::Close();
    tessaly::APIs::StopCountryRefresh();
    engine::Workers::Shutdown();
    return code;
}

int Run(const Options& o);

void OpenSound() { engine::AudioDevice::OpenSdl(tessaly::AudioSettings::Load().blockFrames); }

// A run without --song: the sound device (unless it opens later), the trace, the scripted input,
// and --lang, stored as the player's choice: the start-up loads the stored language.
bool StartScreens(const Options& o, bool soundLater) {
    if (o.headless || o.fixedStep) engine::AudioDevice::OpenVirtual(true);
    else if (!soundLater) OpenSound();
    if (!o.play.trace.empty() && !tessaly::GameTrace::Open(o.play.trace)) {
        std::fprintf(stderr, "tessaly: cannot write %s\n", o.play.trace.string().c_str());
        return false;
    }
    if (!o.play.input.empty()) {
        std::string error;
        gScreensScript = tessaly::InputScript::LoadForRun(o.play.input, o.fps, error);
        if (!gScreensScript) {
            std::fprintf(stderr, "tessaly: %s\n", error.c_str());
            return false;
        }
    }
    if (o.languageGiven) tessaly::AccountManager::SetLanguage(o.play.language);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // What the engine needs to know of the game: its name and where its files are.
    engine::HostOptions::Set({.appName = "Tessaly",
                              .dataDirVariable = "TESSALY_DATA_DIR",
                              .assetsDirVariable = "TESSALY_ASSETS_DIR",
                              .buildDirVariable = "TESSALY_BINARY_DIR",
                              .shareFolder = "share/tessaly",
                              .logFile = "tessaly.log"});
    Options o;
    // TESSALY_ADS sets the house provider for runs started by other tools; --ads wins over it.
    if (!tessaly::HouseAds::ConfigureFromEnvironment())
        std::fputs("tessaly: TESSALY_ADS: expected play, none, fail, network or expire\n", stderr);
    if (!Parse(argc, argv, o)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    engine::Log::UseDataFolderFile();
    tessaly::Config::UseBuildServers();
    if (!o.api.empty()) {
        // The operator tool speaks as the stored player, as the game would.
        tessaly::SharedData::SetAppData();
        tessaly::Crypto::RemoveUnfinishedWrites();
        tessaly::SharedResources::UseStoredIdentity();
        return tessaly::RunApiTool(o.api);
    }
    return Shutdown(Run(o));
}

namespace {

// What a run does before its host runs frames; 0, or the exit status when it cannot go on.
int PrepareRun(const Options& o, bool song, const std::string& scene, bool soundLater = false) {
    if (!song && !StartScreens(o, soundLater)) return 2;
    if (!song && !engine::SceneManager::IsRegistered(scene)) {
        std::fprintf(stderr, "tessaly: no scene named %s\n", scene.c_str());
        return 2;
    }
    // A scene started directly speaks the language asked for (a song's run loads it itself).
    if (!song) tessaly::LocalizationManager::LoadLocalizedText(o.play.language);
    return 0;
}

#ifdef __EMSCRIPTEN__
engine::WindowHost* gPageWindow = nullptr;

// A browser compiles each WebAssembly function on its first call, on the thread that calls it,
// and the compiled code then serves every thread. The start-up's heavy first calls on the main
// thread are made ahead on workers while the main thread opens the window: SQLite for the store
// that opens next, the built-in catalog's JSON for the start-up's catalog load, the cipher and
// random source that seal the guest's credential.
void CompileStartUpAhead() {
    engine::Workers::RunAhead(engine::Prefs::WarmUp);
    engine::Workers::RunAhead([] {
        try {
            tessaly::JsonHelper::GetList<tessaly::Asset>(tessaly::SharedData::FirstCatalogListMusic);
        } catch (const std::exception&) {
        }
        tessaly::Crypto::WarmUp();
    });
}

// A browser starts sound only after the player's first touch, and opening the sound device holds
// the page's thread a long moment (its audio context and nodes). A start on the splash draws it
// without the device and opens the device once the start-up work is done, while the splash waits
// before the main menu, or at the player's first touch or key if one comes sooner.
bool gSoundDue = false;

void OpenSoundWhenDue() {
    if (!gSoundDue) return;
    const bool due = !tessaly::SharedResources::CURRENT_PAGE.empty() || engine::Input::touchCount() > 0 ||
                     !engine::Input::keyChanges().empty() || engine::Input::backPressed();
    if (!due) return;
    gSoundDue = false;
    OpenSound();
}

// The page's late downloads (the large fallback fonts) hold the page's thread as they arrive, and
// the start-up's network replies are handled on that thread too: a start on the splash lets the
// page begin them once its start-up work is done, any other start at once.
bool gLateDownloadsHeld = false;

void StartLateDownloads() { EM_ASM({ if (Module.startLateDownloads) Module.startLateDownloads(); }); }

void LetLateDownloadsStartWhenDue() {
    if (!gLateDownloadsHeld || tessaly::SharedResources::CURRENT_PAGE.empty()) return;
    gLateDownloadsHeld = false;
    StartLateDownloads();
}

// In a browser the page owns the loop: it calls a frame whenever it can draw one, and main returns
// at once. The window lives as long as the page.
int RunInBrowser(const Options& o, bool song, const std::string& scene) {
    engine::WindowHost::Options windowOptions;
    windowOptions.pacedByCaller = true;
    // A phone's screen, whatever its shape, is the game's.
    windowOptions.extendTall = true;
    static engine::WindowHost* window = new engine::WindowHost(windowOptions);
    if (!window->ok()) {
        std::fputs("tessaly: no canvas could be drawn on\n", stderr);
        return 1;
    }
    gSoundDue = !song && scene == tessaly::Config::PAGE_SPALSH_SCREEN;
    tessaly::SharedResources::startUpAfterFirstFrame = true;
    gLateDownloadsHeld = gSoundDue;
    if (!gLateDownloadsHeld) StartLateDownloads();
    if (int status = PrepareRun(o, song, scene, gSoundDue)) return status;
    if (song && !tessaly::PlaySong::Begin(o.play, false)) return 1;
    if (!song) engine::SceneManager::Load(scene);
    gPageWindow = window;
    emscripten_set_main_loop(
        [] {
            window->RunOneFrame();
            OpenSoundWhenDue();
            LetLateDownloadsStartWhenDue();
        },
        0, true);
    return 0;
}
#endif

int Run(const Options& o) {
#ifdef __EMSCRIPTEN__
    CompileStartUpAhead();
#endif
    engine::Time::targetFrameRate = o.fps;
    engine::RegisterGalleryScene();
    // The game's pages; the shell fills in the pages not built yet with placeholders.
    tessaly::GamePages::RegisterAll();
    std::string scene = o.scene.empty() ? tessaly::Config::PAGE_SPALSH_SCREEN : o.scene;
    const bool song = tessaly::PlaySong::Requested(o.play);
#ifdef __EMSCRIPTEN__
    if (!o.headless) return RunInBrowser(o, song, scene);
#endif
    if (int status = PrepareRun(o, song, scene)) return status;

    if (o.headless) {
        engine::HeadlessHost host(o.fps);
        if (song && !tessaly::PlaySong::Begin(o.play, true)) return 1;
        if (!song) engine::SceneManager::Load(scene);
        // A song runs until its result page shows, or its "Error" panel when it cannot be played,
        // within --frames or at most an hour of frames.
        long long frames = o.frames > 0 ? o.frames : song ? 3600LL * o.fps : 600;
        // Offscreen drawing only on the frames that are captured.
        std::unique_ptr<engine::Renderer> offscreen;
        if (!o.screenshotDir.empty()) offscreen = engine::Renderer::CreateOffscreen();
        bool finished = false;
        long long f = 0;
        while (f < frames && !finished && !engine::Application::quitRequested()) {
            host.Step();
            ++f;
            finished = song && tessaly::PlaySong::Finished();
            // Without a frame list the last frame is captured, also when the song ends early.
            long long last = finished ? f : frames;
            if (offscreen && Wanted(o, f, last)) {
                offscreen->RenderFrame();
                Shoot(*offscreen, o, f);
            }
        }
        if (song && !finished && o.frames <= 0 && !engine::Application::quitRequested()) {
            std::fprintf(stderr, "tessaly: the song did not end within %lld frames\n", frames);
            return 1;
        }
        return 0;
    }

    engine::WindowHost::Options windowOptions;
    windowOptions.fixedStep = o.fixedStep;
    engine::WindowHost window(windowOptions);
    if (!window.ok()) {
        std::fputs("tessaly: no window could be opened (try --headless)\n", stderr);
        return 1;
    }
    if (!o.record.empty()) {
        std::string error;
        gRecorder = tessaly::InputRecorder::Open(o.record, o.fps, error);
        if (!gRecorder) {
            std::fprintf(stderr, "tessaly: --record: %s\n", error.c_str());
            return 2;
        }
        window.SetRecorder([](const engine::InputEvent& e) { gRecorder->Record(e); });
    }
    if (song && !tessaly::PlaySong::Begin(o.play, o.fixedStep)) return 1;
    if (!song) engine::SceneManager::Load(scene);
    long long frame = 0;
    long long last = o.frames > 0 ? o.frames : -1;
    while (!engine::Application::quitRequested() && (o.frames <= 0 || frame < o.frames)) {
        window.RunOneFrame();
        ++frame;
        if (Wanted(o, frame, last)) {
            // A still frame was not drawn again; what a window keeps after showing it is not ours.
            window.renderer()->RenderFrame();
            Shoot(*window.renderer(), o, frame);
        }
    }
    return 0;
}

} // namespace

#ifdef __EMSCRIPTEN__
// The page hands over a touch as it comes (web/page.js): it is judged at once rather than at the
// next drawn frame.
extern "C" EMSCRIPTEN_KEEPALIVE void tessaly_web_input() {
    if (!gPageWindow) return;
    gPageWindow->RunInputFrame();
    OpenSoundWhenDue();
}
#endif
