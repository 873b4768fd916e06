#pragma once
#include <optional>
#include <string>
#include <utility>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "game/settings/Calibration.h"
#include "game/settings/SettingsSections.h"
#include "game/settings/SettingsView.h"

namespace engine {
class AudioSource;
}

namespace tessaly {

// The controller of "SettingsPage": the audio/visual offset (a slider in 1 ms steps, step
// buttons and a live preview of a tile falling onto a line in time with a click), the two tap
// tests that propose an offset, the sound and music switches, the output block size and a "Keys"
// section for the key bindings, each run by its section (SettingsSections.h). Every change is
// stored at once (AudioSettings); the back key and the back button lead to the main menu.
class SettingsPage : public engine::Cloneable<SettingsPage, engine::Behaviour> {
public:
    using Test = CalibrationSection::Test;

    static SettingsPage* Current() { return _current; }

    // The scene's parts (SettingsScene::Build), held for the page's life.
    void SetView(SettingsView view) { _view = std::move(view); }
    const SettingsView& view() const { return _view; }

    static constexpr auto STEPS = OffsetSection::STEPS;
    static constexpr double PREVIEW_PERIOD_MS = OffsetSection::PREVIEW_PERIOD_MS;
    static constexpr double PREVIEW_REST_MS = OffsetSection::PREVIEW_REST_MS;
    static constexpr double FLASH_MS = CalibrationSection::FLASH_MS;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // What the page shows and holds (tests, screenshots).
    int offsetMs() const { return _offset.offsetMs(); }
    bool previewing() const { return _offset.previewing(); }
    Test runningTest() const { return _calibration.running(); }
    const std::optional<Calibration::TestResult>& listening() const { return _calibration.listening(); }
    const std::optional<Calibration::TestResult>& watching() const { return _calibration.watching(); }
    std::optional<int> proposal() const { return _calibration.proposal(); }
    bool soundOn() const { return _sound.soundOn(); }
    bool musicOn() const { return _sound.musicOn(); }
    int blockFrames() const { return _sound.blockFrames(); }
    const std::string& notice() const { return _notice.text(); }

    // The operations behind the controls.
    // Sets the offset shown and used by the preview; out of range: the nearest end, and a notice.
    void SetOffset(long long ms, bool store) { _offset.Set(ms, store); }
    void StartTest(Test test) { _calibration.Begin(test); }
    void SaveProposal() { _calibration.SaveProposal(); }
    void SetSound(bool on) { _sound.SetSound(on); }
    void SetMusic(bool on) { _sound.SetMusic(on); }
    void SetBlockFrames(int frames) { _sound.SetBlockFrames(frames); }
    void TogglePreview() { _offset.TogglePreview(); }
    // The rebinding panel over the page; closing it stops a row's wait and shows the keys.
    void OpenKeys() { _keys.Open(); }
    void CloseKeys() { _keys.Close(); }
    bool keysOpen() const { return _keys.open(); }
    // The back key on this page: a waiting row stops waiting, then the panel closes, then the
    // page leaves for the main menu.
    static bool TakeBack();

private:
    static inline SettingsPage* _current = nullptr;

    SettingsView _view;
    SettingsNotice _notice;
    OffsetSection _offset;
    CalibrationSection _calibration;
    SoundSection _sound;
    KeysSection _keys;
    // The two sounds of the page, on the mixer's bus 0, heard whatever the switches say.
    engine::AudioSource* _testSource = nullptr;
    engine::AudioSource* _previewSource = nullptr;
};

} // namespace tessaly
