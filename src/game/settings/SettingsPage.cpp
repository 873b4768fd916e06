#include "game/settings/SettingsPage.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SoundCanvas.h"
#include "engine/core/Node.h"
#include "game/shell/SharedResources.h"
#include "game/state/AccountManager.h"
#include "game/state/AudioSettings.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"

namespace tessaly {

namespace {

using L = LocalizationManager;

// A short click: a noise tick over a high struck note, the same on every beat.
void Click(engine::SoundCanvas& canvas, double at) {
    canvas.Tick(at, 0.012, 0.8);
    canvas.Note(at, engine::SoundCanvas::Pitch(93), 0.06, 1.0, 0.02, {1.0, 0.4});
}

// The tests' click track: silence, then one click on every beat, then the tail.
std::shared_ptr<engine::AudioClip> TestTrack() {
    static std::shared_ptr<engine::AudioClip> clip = [] {
        engine::SoundCanvas canvas(Calibration::LengthMs() / 1000.0 + 0.5);
        for (int beat = 0; beat < Calibration::BEATS; ++beat) Click(canvas, Calibration::BeatMs(beat) / 1000.0);
        return engine::AudioClip::FromPcm(std::move(canvas).Normalized(0.8f), engine::SoundCanvas::RATE, 1,
                                          "calibration clicks");
    }();
    return clip;
}

// The preview's loop: one click at its start.
std::shared_ptr<engine::AudioClip> PreviewLoop() {
    static std::shared_ptr<engine::AudioClip> clip = [] {
        engine::SoundCanvas canvas(SettingsPage::PREVIEW_PERIOD_MS / 1000.0, true);
        Click(canvas, 0);
        return engine::AudioClip::FromPcm(std::move(canvas).Normalized(0.8f), engine::SoundCanvas::RATE, 1,
                                          "preview click");
    }();
    return clip;
}

} // namespace

void SettingsPage::Awake() {
    _current = this;
    _testSource = node()->AddComponent<engine::AudioSource>();
    _testSource->SetClip(TestTrack());
    _previewSource = node()->AddComponent<engine::AudioSource>();
    _previewSource->SetClip(PreviewLoop());
    _previewSource->SetLoop(true);
}

void SettingsPage::OnDestroy() {
    if (_current != this) return;
    _current = nullptr;
}

void SettingsPage::Start() {
    const AudioSettings stored = AudioSettings::Load();
    const bool rightToLeft = AccountManager::GetLanguage() == "FA";
    _notice.Attach(_view.txtNotice);
    _offset.Attach(_view.offset, &_notice, _previewSource);
    _calibration.Attach(_view.calibration, &_notice, &_offset, _testSource);
    _sound.Attach(_view.sound);
    _keys.Attach(_view.keys);
    _offset.Start(stored.offsetMs, rightToLeft);
    _calibration.Start();
    _sound.Start(stored, rightToLeft);
    _keys.Start(rightToLeft);
    settings_ui::Bind(_view.backButton, [] { SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU); });

    settings_ui::Show(_view.txtTitle, L::GetLocalizedValue(L::Keys::SettingsTitle));
    _offset.ShowTexts();
    _calibration.ShowTexts();
    _sound.ShowTexts();
    _keys.ShowTexts();
    _notice.Show();
    if (!stored.damaged.empty()) _notice.Say(L::GetLocalizedValue(L::Keys::SettingsDamaged));
}

bool SettingsPage::TakeBack() {
    if (_current && _current->_keys.TakeBack()) return true;
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    return true;
}

void SettingsPage::Update() {
    if (_calibration.running() != Test::None) {
        _calibration.Update();
        return;
    }
    if (!_keys.open()) _offset.DragSlider();
    _offset.UpdatePreview();
}

} // namespace tessaly
