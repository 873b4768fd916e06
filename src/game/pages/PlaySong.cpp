#include "game/pages/GamePages.h"
#include "game/pages/PlaySong.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/routine/Routine.h"
#include "engine/ui/Button.h"
#include "game/content/AssetsManager.h"
#include "protocol/SongName.h"
#include "game/content/WaitingPage.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameTrace.h"
#include "game/gameplay/InputScript.h"
#include "game/gameplay/SongFolder.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/AudioSettings.h"

namespace tessaly {
namespace {
std::unique_ptr<AutoPlayer> gAutoPlayer;
std::unique_ptr<InputScript> gScript;
} // namespace

bool PlaySong::ParseOption(int argc, char** argv, int& i, Options& o, bool& bad) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto take = [&](std::filesystem::path& out) {
        const char* v = value();
        if (!v) bad = true;
        else out = v;
        return true;
    };
    if (arg == "--song") return take(o.song);
    if (arg == "--play-song") {
        const char* v = value();
        const std::string why = v ? SongNameProblem(v) : "a song name is missing";
        if (!why.empty()) {
            std::fprintf(stderr, "tessaly: --play-song: %s\n", why.c_str());
            bad = true;
        } else {
            o.playSong = v;
        }
        return true;
    }
    if (arg == "--trace") return take(o.trace);
    if (arg == "--input") return take(o.input);
    if (arg == "--autoplay") {
        o.autoplay = true;
        return true;
    }
    if (arg == "--lang") {
        const char* v = value();
        if (!v || (std::string(v) != "EN" && std::string(v) != "FA")) bad = true;
        else o.language = v;
        return true;
    }
    return false;
}

namespace {

// Waits for the catalog refresh, opens the song's preparation screen and, with autoplay, presses
// its start button once it shows.
engine::Routine OpenFromCatalog(std::string name, bool autoplay) {
    while (AssetsManager::refreshing()) co_await engine::NextFrame{};
    const auto& catalog = SharedData::AssetsCatalog;
    auto it = std::find_if(catalog.begin(), catalog.end(), [&](const Asset& a) { return a.name == name; });
    if (it == catalog.end()) {
        std::fprintf(stderr, "tessaly: the song catalog holds no song %s\n", name.c_str());
        engine::Application::Quit();
        co_return;
    }
    SharedData::ChooseSong(*it, static_cast<int>(it - catalog.begin()));
    SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
    if (!autoplay) co_return;
    for (;;) {
        co_await engine::NextFrame{};
        engine::Node* root = engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE
                                 ? engine::Node::Find(Config::PAGE_WAITING_SCENE)
                                 : nullptr;
        WaitingPage* page = root ? root->GetComponent<WaitingPage>() : nullptr;
        if (page && page->view().buttonStart && page->view().buttonStart->node()->activeInHierarchy()) {
            page->view().buttonStart->Click();
            co_return;
        }
    }
}

} // namespace

bool PlaySong::BeginFromCatalog(const Options& o) {
    // The stored profile and player, as a start loads them; the language of the command line.
    SharedData::SetAppData();
    SharedResources::UseStoredIdentity();
    LocalizationManager::LoadLocalizedText(o.language);
    SharedData::UserData::Language = o.language;
    GamePages::RegisterAll();
    ShellScenes::BuildShell();
    AssetsManager::LoadStoredCatalog();
    AssetsManager::CheckAssets();
    engine::StartRoutine(OpenFromCatalog(o.playSong, o.autoplay));
    return true;
}

bool PlaySong::Begin(const Options& o, bool virtualSound) {
    std::string error;
    if (!o.song.empty() && !o.playSong.empty()) {
        std::fprintf(stderr, "tessaly: --song and --play-song do not go together\n");
        return false;
    }
    if (!o.trace.empty() && !GameTrace::Open(o.trace)) {
        std::fprintf(stderr, "tessaly: cannot write %s\n", o.trace.string().c_str());
        return false;
    }
    if (!o.input.empty()) {
        gScript = InputScript::LoadForRun(o.input, engine::Time::targetFrameRate, error);
        if (!gScript) {
            std::fprintf(stderr, "tessaly: %s\n", error.c_str());
            return false;
        }
    }
    if (o.autoplay) gAutoPlayer = std::make_unique<AutoPlayer>();
    if (virtualSound) engine::AudioDevice::OpenVirtual(true);
    else engine::AudioDevice::OpenSdl(AudioSettings::Load().blockFrames);
    _active = true;
    _resultFrame = -1;
    _unplayableSince = -1;
    if (!o.playSong.empty()) return BeginFromCatalog(o);

    auto song = SongFolder::Read(o.song, error);
    if (!song) {
        std::fprintf(stderr, "tessaly: %s\n", error.c_str());
        _active = false;
        return false;
    }
    LocalizationManager::LoadLocalizedText(o.language);
    GamePages::RegisterAll();

    song->Apply();
    engine::Node* shell = ShellScenes::BuildShell();
    shell->GetComponent<engine::AudioSource>()->SetClip(song->LoadClip());
    SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
    return true;
}

bool PlaySong::Finished() {
    const std::string& scene = engine::SceneManager::ActiveSceneName();
    if (scene == Config::PAGE_PLAYGROUND_GAME) {
        GamePage* page = GamePage::Current();
        if (!page || !page->unplayable()) return false;
        if (_unplayableSince < 0) _unplayableSince = engine::Time::time;
        return engine::Time::time - _unplayableSince + 1e-9 >= UNPLAYABLE_SECONDS;
    }
    if (scene != Config::PAGE_RESULT_PAGE) return false;
    if (_resultFrame < 0) _resultFrame = engine::Time::frameCount;
    return engine::Time::frameCount - _resultFrame >= 30;
}

int PlaySong::End() {
    if (!_active) return 0;
    int status = 0;
    const std::string& scene = engine::SceneManager::ActiveSceneName();
    GamePage* page = scene == Config::PAGE_PLAYGROUND_GAME ? GamePage::Current() : nullptr;
    if (scene == Config::PAGE_RESULT_PAGE) {
        std::printf("Reached ResultPage with a score of %d after %lld frames.\n", SharedData::LastCount,
                    engine::Time::frameCount);
    } else if (page && page->unplayable()) {
        std::printf("Stopped on %s after %lld frames: the song cannot be played.\n", scene.c_str(),
                    engine::Time::frameCount);
        std::fprintf(stderr, "tessaly: the song cannot be played: %s\n", page->unplayableReason().c_str());
        status = 1;
    } else if (!scene.empty()) {
        std::printf("Stopped on %s after %lld frames.\n", scene.c_str(), engine::Time::frameCount);
    } else if (!SharedResources::CURRENT_PAGE.empty()) {
        // The first page is still fading in: no scene is active yet.
        std::printf("Stopped while %s was loading after %lld frames.\n", SharedResources::CURRENT_PAGE.c_str(),
                    engine::Time::frameCount);
    } else {
        std::printf("Stopped before any scene was shown after %lld frames.\n", engine::Time::frameCount);
    }
    std::fflush(stdout);
    GameTrace::Close();
    gAutoPlayer.reset();
    gScript.reset();
    _active = false;
    return status;
}

} // namespace tessaly
