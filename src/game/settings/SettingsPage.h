#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "game/settings/Calibration.h"
#include "game/settings/SettingsView.h"

namespace engine {
class AudioClip;
class AudioSource;
class Button;
class Label;
class Node;
class Slider;
}

namespace tessaly {

class KeyBindingPanel;

// The controller of "SettingsPage": the audio/visual offset (a slider in 1 ms steps, step
// buttons and a live preview of a tile falling onto a line in time with a click), the two tap
// tests that propose an offset, the sound and music switches, the output block size and a "Keys"
// section for the key bindings. Every change is stored at once (AudioSettings); the back key and
// the back button lead to the main menu.
class SettingsPage : public engine::Cloneable<SettingsPage, engine::Behaviour> {
public:
    enum class Test { None, Listening, Watching };

    static SettingsPage* Current() { return _current; }

    // The scene's parts (SettingsScene::Build), held for the page's life.
    void SetView(SettingsView view) { _view = std::move(view); }
    const SettingsView& view() const { return _view; }

    static constexpr std::array<int, 4> STEPS{-10, -1, 1, 10};
    // The preview: one click a second; the tile falls the lane's height in that second.
    static constexpr double PREVIEW_PERIOD_MS = 1000;
    static constexpr double PREVIEW_REST_MS = 150;   // the tile stays on the line after landing
    // A flash stays lit this long after its beat.
    static constexpr double FLASH_MS = 100;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // What the page shows and holds (tests, screenshots).
    int offsetMs() const { return _offsetMs; }
    bool previewing() const { return _previewing; }
    Test runningTest() const { return _test; }
    const std::optional<Calibration::TestResult>& listening() const { return _listening; }
    const std::optional<Calibration::TestResult>& watching() const { return _watching; }
    std::optional<int> proposal() const { return _proposal; }
    bool soundOn() const { return _soundOn; }
    bool musicOn() const { return _musicOn; }
    int blockFrames() const { return _blockFrames; }
    const std::string& notice() const { return _notice; }

    // The operations behind the controls.
    // Sets the offset shown and used by the preview; out of range: the nearest end, and a notice.
    void SetOffset(long long ms, bool store);
    void StartTest(Test test);
    void SaveProposal();
    void SetSound(bool on);
    void SetMusic(bool on);
    void SetBlockFrames(int frames);
    void TogglePreview();
    // The rebinding panel over the page; closing it stops a row's wait and shows the keys.
    void OpenKeys();
    void CloseKeys();
    bool keysOpen() const;
    // The back key on this page: a waiting row stops waiting, then the panel closes, then the
    // page leaves for the main menu.
    static bool TakeBack();

private:
    void ShowTexts();
    void ShowOffset();
    void ShowSwitches();
    void ShowBlock();
    void ShowKeys();
    void ShowResults();
    void ShowNotice(const std::string& text);
    void DragSlider();
    void UpdatePreview();
    void UpdateTest();
    void FinishTest();
    double ClockMs(const engine::AudioSource* source) const;

    static inline SettingsPage* _current = nullptr;

    SettingsView _view;

    int _offsetMs = 0;
    bool _soundOn = true;
    bool _musicOn = true;
    int _blockFrames = 256;
    std::string _notice;
    bool _previewing = false;
    Test _test = Test::None;
    std::vector<double> _taps;
    std::optional<Calibration::TestResult> _listening;
    std::optional<Calibration::TestResult> _watching;
    std::optional<int> _proposal;
    std::optional<int> _dragFinger;
    bool _offsetDirty = false;   // moved by a drag, stored when the finger lifts
    // The two sounds of the page, on the mixer's bus 0, heard whatever the switches say.
    engine::AudioSource* _testSource = nullptr;
    engine::AudioSource* _previewSource = nullptr;
};

} // namespace tessaly
