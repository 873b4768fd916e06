#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/settings/Calibration.h"
#include "game/settings/SettingsView.h"

namespace engine {
class AudioSource;
class Button;
class Label;
}

namespace tessaly {

struct AudioSettings;

// The sections of the settings page, one per card. Each shows and runs its own part of the
// SettingsView; the page builds them, feeds them the frame and answers for them to the outside.

// The line under the header that says what went wrong or what was saved; every section may speak.
class SettingsNotice {
public:
    void Attach(engine::Label* label) { _label = label; }
    void Say(const std::string& text);
    void Show() const;
    const std::string& text() const { return _text; }

private:
    engine::Label* _label = nullptr;
    std::string _text;
};

// The audio/visual offset: the value, the slider in 1 ms steps, the step buttons and the preview
// of a tile falling onto a line in time with a click.
class OffsetSection {
public:
    static constexpr std::array<int, 4> STEPS{-10, -1, 1, 10};
    // The preview: one click a second; the tile falls the lane's height in that second.
    static constexpr double PREVIEW_PERIOD_MS = 1000;
    static constexpr double PREVIEW_REST_MS = 150;   // the tile stays on the line after landing

    void Attach(const SettingsView::OffsetCard& card, SettingsNotice* notice, engine::AudioSource* previewSource);
    void Start(int storedMs, bool rightToLeft);
    void ShowTexts();
    // Sets the offset shown and used by the preview; out of range: the nearest end, and a notice.
    void Set(long long ms, bool store);
    void TogglePreview();
    void StopPreview() { if (_previewing) TogglePreview(); }
    void DragSlider();
    void UpdatePreview();

    int offsetMs() const { return _offsetMs; }
    bool previewing() const { return _previewing; }

private:
    void ShowValue();

    SettingsView::OffsetCard _card;
    SettingsNotice* _notice = nullptr;
    engine::AudioSource* _previewSource = nullptr;
    int _offsetMs = 0;
    bool _previewing = false;
    std::optional<int> _dragFinger;
    bool _dirty = false;   // moved by a drag, stored when the finger lifts
};

// The two tap tests, their results and the offset they propose.
class CalibrationSection {
public:
    enum class Test { None, Listening, Watching };
    // A flash stays lit this long after its beat.
    static constexpr double FLASH_MS = 100;

    void Attach(const SettingsView::CalibrationCard& card, SettingsNotice* notice, OffsetSection* offset,
                engine::AudioSource* testSource);
    void Start();
    void ShowTexts();
    void Begin(Test test);
    void SaveProposal();
    // One frame of a running test: the taps, the flash, the end.
    void Update();

    Test running() const { return _test; }
    const std::optional<Calibration::TestResult>& listening() const { return _listening; }
    const std::optional<Calibration::TestResult>& watching() const { return _watching; }
    std::optional<int> proposal() const { return _proposal; }

private:
    void Finish();
    void ShowResults();
    double ClockMs() const;

    SettingsView::CalibrationCard _card;
    SettingsNotice* _notice = nullptr;
    OffsetSection* _offset = nullptr;
    engine::AudioSource* _testSource = nullptr;   // the clicks, heard whatever the switches say
    Test _test = Test::None;
    std::vector<double> _taps;
    std::optional<Calibration::TestResult> _listening;
    std::optional<Calibration::TestResult> _watching;
    std::optional<int> _proposal;
};

// The sound and music switches and the sound card's block size.
class SoundSection {
public:
    void Attach(const SettingsView::SoundCard& card) { _card = card; }
    void Start(const AudioSettings& stored, bool rightToLeft);
    void ShowTexts();
    void SetSound(bool on);
    void SetMusic(bool on);
    void SetBlockFrames(int frames);

    bool soundOn() const { return _soundOn; }
    bool musicOn() const { return _musicOn; }
    int blockFrames() const { return _blockFrames; }

private:
    void ShowSwitches();
    void ShowBlock();

    SettingsView::SoundCard _card;
    bool _soundOn = true;
    bool _musicOn = true;
    int _blockFrames = 256;
};

// The lanes' keys on the page and the panel that rebinds them over it.
class KeysSection {
public:
    void Attach(const SettingsView::KeysCard& card) { _card = card; }
    void Start(bool rightToLeft);
    void ShowTexts();
    void Open();
    // Closing stops a row's wait and shows the keys.
    void Close();
    bool open() const;
    // The back key while the panel shows: a waiting row stops waiting, else the panel closes.
    // False when the panel is not open.
    bool TakeBack();

private:
    void ShowKeys();

    SettingsView::KeysCard _card;
};

namespace settings_ui {
// Shows `text` in the language's font (its number font for numbers); a missing label is skipped.
void Show(engine::Label* label, const std::string& text, bool number = false);
// A button's action after the page's click sound.
void Bind(engine::Button* button, std::function<void()> action);
} // namespace settings_ui

} // namespace tessaly
