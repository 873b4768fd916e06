#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Node.h"
#include "engine/routine/Routine.h"
#include "game/state/AccountManager.h"
#include "game/state/AudioSettings.h"
#include "game/state/SharedData.h"
#include "game/shell/SharedResources.h"

namespace tessaly {

using Audio = SharedResources::Audio;
using engine::AudioSource;

namespace {

// The eleven sources in their binding order.
AudioSource** const SOURCES[] = {
    &Audio::GameSound,       &Audio::CoinsCounter,      &Audio::WinnerSound,  &Audio::DBSound,
    &Audio::BackgroundMusic, &Audio::EndLoadingSound,   &Audio::TabButtonSound, &Audio::FillSquareDbSound,
    &Audio::BackgroundDB,    &Audio::LoserSound,        &Audio::ClickSound,
};

// A source exists while it is bound and its node is not on its way out.
bool Exists(const AudioSource* source) {
    return source && source->node() && !source->node()->isDestroyed();
}

void Play(AudioSource* source) {
    if (Exists(source)) source->Play();
}

void Stop(AudioSource* source) {
    if (Exists(source)) source->Stop();
}

bool SoundCuesOn() { return SharedData::CanPlaySound && AccountManager::GetBoolPrefs("canPlaySound"); }

// The fades are owned by the shell node that carries the source, so they end with it; nothing
// else cancels them, and a fade-in and a fade-out may run on the same source side by side.
engine::Routine FadeIn(AudioSource* music) {
    music->Stop();
    music->SetVolume(0);
    music->Play();
    while (music->volume() < 1) {
        co_await engine::RealMs{Audio::FADE_STEP_MS};
        music->SetVolume(music->volume() + Audio::FADE_IN_STEP);
    }
}

engine::Routine FadeOut(AudioSource* music, bool pause) {
    while (music->volume() > 0) {
        co_await engine::RealMs{Audio::FADE_STEP_MS};
        music->SetVolume(music->volume() - Audio::FADE_OUT_STEP);
    }
    if (pause)
        music->Pause();
    else
        music->Stop();
}

} // namespace

void Audio::Bind(engine::Node* shell) {
    std::vector<AudioSource*> found;
    for (const auto& component : shell->components())
        if (auto* source = dynamic_cast<AudioSource*>(component.get())) found.push_back(source);
    for (size_t i = 0; i < std::size(SOURCES); ++i) *SOURCES[i] = i < found.size() ? found[i] : nullptr;
    for (AudioSource** slot : SOURCES) {
        if (!*slot) continue;
        const bool music = slot == &GameSound || slot == &BackgroundMusic || slot == &BackgroundDB;
        (*slot)->SetBus(music ? MUSIC_BUS : SOUND_BUS);
    }
    const AudioSettings settings = AudioSettings::Load();
    ApplySwitches(settings.soundOn, settings.musicOn);
}

void Audio::ApplySwitches(bool soundOn, bool musicOn) {
    engine::Mixer::Instance().SetBusGain(SOUND_BUS, soundOn ? 1.0f : 0.0f);
    engine::Mixer::Instance().SetBusGain(MUSIC_BUS, musicOn ? 1.0f : 0.0f);
}

void Audio::Unbind(const engine::Node* shell) {
    for (AudioSource** slot : SOURCES)
        if (*slot && (*slot)->node() == shell) *slot = nullptr;
}

void Audio::PlayTabButtonSound() { Play(TabButtonSound); }
void Audio::PlayCoinCounter() { Play(CoinsCounter); }
void Audio::PlayGameSound() { Play(GameSound); }
void Audio::StopGameSound() { Stop(GameSound); }
void Audio::PlayLoserSound() { Play(LoserSound); }
void Audio::stopLoserSound() { Stop(LoserSound); }

void Audio::PlayWinnerSound() {
    if (SharedData::CanPlaySound && AccountManager::GetBoolPrefs("canPlayMusic")) Play(WinnerSound);
}

void Audio::stopWinnerSound() { Stop(WinnerSound); }

void Audio::PlayClickSound() {
    if (SharedData::CanPlaySound) Play(ClickSound);
}

void Audio::PlayDbClick() {
    if (SoundCuesOn()) Play(DBSound);
}

void Audio::PlayEndLoadingSound() {
    if (SoundCuesOn()) Play(EndLoadingSound);
}

void Audio::PlayFillSquareDbSound() {
    if (SoundCuesOn()) Play(FillSquareDbSound);
}

void Audio::PlayBackGroundDb() {
    if (AccountManager::GetBoolPrefs("canPlayMusic")) Play(BackgroundDB);
}

void Audio::StopBackGroundDb() {
    if (AccountManager::GetBoolPrefs("canPlayMusic")) Stop(BackgroundDB);
}

void Audio::PlayBackGroundMainMenuMusic() {
    if (!Exists(BackgroundMusic)) return;
    engine::StartRoutine(FadeIn(BackgroundMusic), BackgroundMusic->node());
}

void Audio::StopBackGroundMainMenuMusic(bool pause) {
    if (!Exists(BackgroundMusic)) return;
    engine::StartRoutine(FadeOut(BackgroundMusic, pause), BackgroundMusic->node());
}

} // namespace tessaly
