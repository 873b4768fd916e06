#include "game/menus/SongPreview.h"

#include <algorithm>

#include "engine/audio/AudioClipLoader.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Node.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "game/shell/SharedResources.h"
#include "game/state/Config.h"
#include "protocol/SongName.h"

namespace tessaly {

using Audio = SharedResources::Audio;

namespace {
bool Alive(const engine::AudioSource* source) {
    return source && source->node() && !source->node()->isDestroyed();
}
} // namespace

SongPreview::SongPreview(engine::Behaviour& owner) : _owner(owner) {
    if (engine::Node* node = owner.node()) {
        _source = node->AddComponent<engine::AudioSource>();
        _source->SetBus(Audio::MUSIC_BUS);
    }
}

SongPreview::~SongPreview() {
    // The source goes with the owner's node; only the menu music, which outlives it, is touched.
    ++_generation;
    _run.Stop();
    Unduck();
}

std::string SongPreview::CachedAudio(const std::string& song) {
    if (!IsSongName(song)) return "";
    const std::string file = Config::Directories::ASSETS().Path + "Music-" + song + ".mp3";
    return engine::Files::Exists(file) ? file : "";
}

SongPreview::Outcome SongPreview::Toggle(int entry, const std::string& song) {
    const bool same = entry == _entry;
    Stop();
    if (same) return Outcome::Stopped;
    const std::string file = CachedAudio(song);
    if (file.empty()) return Outcome::NoAudio;
    _entry = entry;
    _run = _owner.StartRoutine(Run(file, _generation));
    return Outcome::Started;
}

bool SongPreview::playing() const { return _entry >= 0 && Alive(_source) && _source->isPlaying(); }

void SongPreview::Stop() {
    ++_generation;
    _run.Stop();
    if (Alive(_source)) _source->Stop();
    Unduck();
    _entry = -1;
}

void SongPreview::Duck() {
    engine::AudioSource* music = Audio::BackgroundMusic;
    if (!Alive(music)) return;
    if (!_ducked) _musicVolume = music->volume();
    _ducked = true;
    // Held every frame: a fade-in of the menu music that is still running would lift it again.
    music->SetVolume(std::min(music->volume(), DUCKED));
}

void SongPreview::Unduck() {
    if (!_ducked) return;
    _ducked = false;
    if (Alive(Audio::BackgroundMusic)) Audio::BackgroundMusic->SetVolume(_musicVolume);
}

engine::Routine SongPreview::Run(std::string file, unsigned generation) {
    std::shared_ptr<engine::AudioClipLoader> loader = engine::AudioClipLoader::Start("file://" + file);
    while (!loader->isDone()) co_await engine::NextFrame{};
    if (generation != _generation) co_return;
    std::shared_ptr<engine::AudioClip> clip =
        loader->result() == engine::AudioClipLoader::Result::Success ? loader->clip() : nullptr;
    while (clip && clip->loadState() == engine::AudioLoadState::Loading) co_await engine::NextFrame{};
    if (generation != _generation) co_return;
    if (!clip || clip->loadState() != engine::AudioLoadState::Loaded || !Alive(_source)) {
        engine::Log::Error("song preview: " + file + " does not play" + (loader->error().empty() ? "" : ": " + loader->error()));
        _entry = -1;
        if (onEnd) onEnd();
        co_return;
    }
    _source->SetClip(clip);
    _source->SetVolume(1);
    _source->SetTime(0);
    Duck();
    _source->Play();
    while (generation == _generation && _source->isPlaying() && _source->time() < SECONDS) {
        Duck();
        co_await engine::NextFrame{};
    }
    if (generation != _generation) co_return;
    _source->Stop();
    Unduck();
    _entry = -1;
    if (onEnd) onEnd();
}

} // namespace tessaly
