#include "game/settings/SettingsSections.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Node.h"
#include "engine/input/Input.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "game/gameplay/KeyBindingPanel.h"
#include "game/gameplay/KeyBindings.h"
#include "game/shell/Palette.h"
#include "game/shell/SharedResources.h"
#include "game/shell/Utilities.h"
#include "game/state/AudioSettings.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

namespace {

using L = LocalizationManager;
using Audio = SharedResources::Audio;
using settings_ui::Show;

std::string Text(const std::string& key) { return L::GetLocalizedValue(key); }
std::string Fill(const std::string& key, const std::vector<std::string>& values) {
    return Utilities::Fulfill(Text(key), values);
}
// A signed number. In Persian it is kept left to right as a unit (isolated), so that inside a
// right-to-left sentence the minus stays before the digits, as on the step buttons.
std::string Signed(int ms) {
    const std::string number = L::GetLocalizedSignedNumber(ms);
    return SharedData::UserData::Language == "FA" ? "\u2066" + number + "\u2069" : number;
}

void Tint(engine::Button* button, engine::Color color) {
    if (!button) return;
    if (auto* image = button->node()->GetComponent<engine::Image>()) image->color = color;
}

// A button's caption, its child 0.
engine::Label* Caption(engine::Button* button) {
    if (!button) return nullptr;
    engine::Node* caption = button->node()->GetChild(0);
    return caption ? caption->GetComponent<engine::Label>() : nullptr;
}

// Persian reads from the right: a part on one side of its row goes to the other.
void Mirror(engine::Node* node) {
    if (node) node->rect.anchoredPosition.x = -node->rect.anchoredPosition.x;
}
void Mirror(engine::Component* part) {
    if (part) Mirror(part->node());
}

float SliderValue(int ms) {
    return static_cast<float>(ms - AudioSettings::MIN_OFFSET_MS) /
           static_cast<float>(AudioSettings::MAX_OFFSET_MS - AudioSettings::MIN_OFFSET_MS);
}

} // namespace

namespace settings_ui {

void Show(engine::Label* label, const std::string& text, bool number) {
    if (!label) return;
    const std::string& font = number ? L::GetLocalizedFontNumber() : L::GetLocalizedFont();
    if (!font.empty()) label->SetFont(font);
    label->SetText(text);
}

void Bind(engine::Button* button, std::function<void()> action) {
    if (!button) return;
    button->onClick.AddListener([action = std::move(action)] {
        Audio::PlayTabButtonSound();
        action();
    });
}

} // namespace settings_ui

// ---- Notice ------------------------------------------------------------------------------------

void SettingsNotice::Say(const std::string& text) {
    _text = text;
    Show();
}

void SettingsNotice::Show() const { settings_ui::Show(_label, _text); }

// ---- Offset ------------------------------------------------------------------------------------

void OffsetSection::Attach(const SettingsView::OffsetCard& card, SettingsNotice* notice,
                           engine::AudioSource* previewSource) {
    _card = card;
    _notice = notice;
    _previewSource = previewSource;
}

void OffsetSection::Start(int storedMs, bool rightToLeft) {
    _offsetMs = storedMs;
    if (rightToLeft) {
        Mirror(_card.txtOffsetTitle);
        Mirror(_card.txtOffsetValue);
    }
    for (size_t i = 0; i < STEPS.size(); ++i)
        settings_ui::Bind(_card.stepButtons[i], [this, i] { Set(static_cast<long long>(_offsetMs) + STEPS[i], true); });
    settings_ui::Bind(_card.previewButton, [this] { TogglePreview(); });
}

void OffsetSection::ShowTexts() {
    Show(_card.txtOffsetTitle, Text(L::Keys::SettingsOffset));
    Show(_card.txtOffsetHint, Text(L::Keys::SettingsOffsetHint));
    for (size_t i = 0; i < _card.stepButtons.size(); ++i) Show(Caption(_card.stepButtons[i]), Signed(STEPS[i]), true);
    ShowValue();
    Show(_card.txtPreviewButton, Text(_previewing ? L::Keys::SettingsStop : L::Keys::SettingsPreview));
}

void OffsetSection::Set(long long ms, bool store) {
    if (!AudioSettings::IsOffset(ms)) {
        _notice->Say(Text(L::Keys::SettingsOffsetRange));
        ms = std::clamp<long long>(ms, AudioSettings::MIN_OFFSET_MS, AudioSettings::MAX_OFFSET_MS);
    }
    _offsetMs = static_cast<int>(ms);
    ShowValue();
    if (store) {
        AudioSettings::SaveOffset(_offsetMs);
        _dirty = false;
    }
}

void OffsetSection::ShowValue() {
    Show(_card.txtOffsetValue, Fill(L::Keys::SettingsMs, {Signed(_offsetMs)}), true);
    if (!_card.offsetSlider) return;
    _card.offsetSlider->SetValueWithoutNotify(SliderValue(_offsetMs));
    // The knob sits on the end of the fill.
    if (_card.offsetKnob) {
        const float width = _card.offsetSlider->node()->rect.RectSize().x;
        _card.offsetKnob->rect.anchoredPosition.x = (SliderValue(_offsetMs) - 0.5f) * width;
    }
}

void OffsetSection::DragSlider() {
    if (!_card.offsetSlider) return;
    const engine::Rect track = _card.offsetSlider->node()->rect.WorldRect();
    for (const engine::Touch& touch : engine::Input::touches()) {
        if (!_dragFinger) {
            // A press on the bar (a little taller than it, for a finger) takes it.
            engine::Rect grab = track;
            grab.min.y -= 40;
            grab.max.y += 40;
            if (touch.phase == engine::TouchPhase::Began && grab.Contains(touch.position)) _dragFinger = touch.fingerId;
        }
        if (!_dragFinger || touch.fingerId != *_dragFinger) continue;
        if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) {
            _dragFinger.reset();
            if (_dirty) Set(_offsetMs, true);
            continue;
        }
        const float width = std::max(1.0f, track.max.x - track.min.x);
        const float k = std::clamp((touch.position.x - track.min.x) / width, 0.0f, 1.0f);
        const long long ms = std::lround(AudioSettings::MIN_OFFSET_MS +
                                         k * (AudioSettings::MAX_OFFSET_MS - AudioSettings::MIN_OFFSET_MS));
        if (ms != _offsetMs) {
            Set(ms, false);
            _dirty = true;
        }
    }
}

void OffsetSection::TogglePreview() {
    _previewing = !_previewing;
    _previewSource->Stop();
    if (_previewing) _previewSource->Play();
    Show(_card.txtPreviewButton, Text(_previewing ? L::Keys::SettingsStop : L::Keys::SettingsPreview));
    UpdatePreview();
}

void OffsetSection::UpdatePreview() {
    if (!_card.previewTile || !_card.previewLane || !_card.previewLine) return;
    _card.previewTile->SetActive(_previewing);
    if (!_previewing) return;
    // The tile reaches the line when the click is heard: the click's clock held back by the
    // offset, as the game's tiles are.
    const double shifted = static_cast<double>(_previewSource->time()) * 1000.0 - _offsetMs;
    double phase = std::fmod(shifted, PREVIEW_PERIOD_MS) / PREVIEW_PERIOD_MS;
    if (phase < 0) phase += 1;
    const engine::Rect lane = _card.previewLane->rect.WorldRect();
    const float lineY = _card.previewLine->rect.WorldRect().Center().y;
    const float top = lane.max.y;
    // It rests on the line for a moment after the click, then falls from the top of the lane
    // to reach the line at the next click.
    const float fall = std::max(0.0f, top - _card.previewTile->rect.RectSize().y - lineY);
    const double rest = PREVIEW_REST_MS / PREVIEW_PERIOD_MS;
    const double remaining = phase < rest ? 0.0 : (1.0 - phase) / (1.0 - rest);
    const float y = lineY + static_cast<float>(remaining) * fall;
    const engine::Vec2 at = _card.previewTile->rect.WorldPosition();
    _card.previewTile->rect.SetWorldPosition({at.x, y});
}

// ---- Calibration -------------------------------------------------------------------------------

void CalibrationSection::Attach(const SettingsView::CalibrationCard& card, SettingsNotice* notice,
                                OffsetSection* offset, engine::AudioSource* testSource) {
    _card = card;
    _notice = notice;
    _offset = offset;
    _testSource = testSource;
}

void CalibrationSection::Start() {
    settings_ui::Bind(_card.listenButton, [this] { Begin(Test::Listening); });
    settings_ui::Bind(_card.watchButton, [this] { Begin(Test::Watching); });
    settings_ui::Bind(_card.saveButton, [this] { SaveProposal(); });
    if (_card.testPanel) _card.testPanel->SetActive(false);
    if (_card.flashMarker) _card.flashMarker->SetActive(false);
}

void CalibrationSection::ShowTexts() {
    Show(_card.txtCalibrationTitle, Text(L::Keys::SettingsCalibration));
    Show(_card.txtListenButton, Text(L::Keys::SettingsListenTest));
    Show(_card.txtWatchButton, Text(L::Keys::SettingsWatchTest));
    Show(_card.txtSaveButton, Text(L::Keys::Save));
    ShowResults();
}

double CalibrationSection::ClockMs() const {
    return _testSource ? static_cast<double>(_testSource->time()) * 1000.0 : 0.0;
}

void CalibrationSection::Begin(Test test) {
    if (test == Test::None || _test != Test::None) return;
    _offset->StopPreview();
    _test = test;
    _taps.clear();
    _notice->Say("");
    if (_card.testPanel) _card.testPanel->SetActive(true);
    if (_card.flashMarker) _card.flashMarker->SetActive(false);
    if (_card.flashBase) _card.flashBase->SetActive(test == Test::Watching);
    Show(_card.txtTestHow, Text(test == Test::Listening ? L::Keys::SettingsListenHow : L::Keys::SettingsWatchHow));
    // The watching test is silent; its clicks still run the clock the flashes follow.
    _testSource->Stop();
    _testSource->SetVolume(test == Test::Listening ? 1.0f : 0.0f);
    _testSource->Play();
    engine::Log::Info(std::string("Settings: the ") + (test == Test::Listening ? "listening" : "watching") +
                      " test starts");
}

void CalibrationSection::Update() {
    if (_test == Test::None) return;
    const double now = ClockMs();
    for (const engine::Touch& touch : engine::Input::touches())
        if (touch.phase == engine::TouchPhase::Began) _taps.push_back(now);
    if (_test == Test::Watching && _card.flashMarker) {
        bool lit = false;
        for (int beat = 0; beat < Calibration::BEATS; ++beat) {
            const double since = now - Calibration::BeatMs(beat);
            if (since >= 0 && since < FLASH_MS) lit = true;
        }
        if (_card.flashMarker->activeSelf() != lit) _card.flashMarker->SetActive(lit);
    }
    if (now >= Calibration::LengthMs() || !_testSource->isPlaying()) Finish();
}

void CalibrationSection::Finish() {
    const Test test = _test;
    _test = Test::None;
    _testSource->Stop();
    if (_card.testPanel) _card.testPanel->SetActive(false);
    if (_card.flashMarker) _card.flashMarker->SetActive(false);
    const Calibration::TestResult result = Calibration::Measure(_taps);
    (test == Test::Listening ? _listening : _watching) = result;
    engine::Log::Info(std::string("Settings: ") + (test == Test::Listening ? "listening" : "watching") + " test: " +
                      std::to_string(result.counted) + " of " + std::to_string(result.taps) + " taps counted" +
                      (result.ok() ? ", median " + std::to_string(std::lround(result.medianMs)) + " ms" : ""));
    // Each median lies within MAX_DEVIATION_MS of its beats, so their difference is always an
    // offset the setting takes.
    static_assert(2 * Calibration::MAX_DEVIATION_MS <= AudioSettings::MAX_OFFSET_MS &&
                  -2 * Calibration::MAX_DEVIATION_MS >= AudioSettings::MIN_OFFSET_MS);
    _proposal.reset();
    if (_listening && _watching) _proposal = Calibration::Propose(*_listening, *_watching);
    ShowResults();
}

void CalibrationSection::ShowResults() {
    auto line = [](const std::optional<Calibration::TestResult>& result, const std::string& key,
                   const std::string& pending) {
        if (!result) return Text(pending);
        switch (result->problem) {
            case Calibration::Problem::NoTaps: return Text(L::Keys::SettingsNoTaps);
            case Calibration::Problem::OffBeat: return Text(L::Keys::SettingsOffBeat);
            case Calibration::Problem::None: break;
        }
        return Fill(key, {Signed(static_cast<int>(std::lround(result->medianMs))),
                          L::GetLocalizedNumber(static_cast<int>(std::lround(result->spreadMs)))});
    };
    Show(_card.txtListenResult, line(_listening, L::Keys::SettingsListenResult, L::Keys::SettingsListenPending));
    Show(_card.txtWatchResult, line(_watching, L::Keys::SettingsWatchResult, L::Keys::SettingsWatchPending));
    if (_proposal)
        Show(_card.txtProposal, Fill(L::Keys::SettingsProposal, {Signed(*_proposal)}));
    else
        Show(_card.txtProposal, Text(L::Keys::SettingsRunBoth));
    if (_card.saveButton) _card.saveButton->node()->SetActive(_proposal.has_value());
}

void CalibrationSection::SaveProposal() {
    if (!_proposal) return;
    _offset->Set(*_proposal, true);
    _notice->Say(Fill(L::Keys::SettingsOffsetSaved, {Signed(_offset->offsetMs())}));
}

// ---- Sound -------------------------------------------------------------------------------------

void SoundSection::Start(const AudioSettings& stored, bool rightToLeft) {
    _soundOn = stored.soundOn;
    _musicOn = stored.musicOn;
    _blockFrames = stored.blockFrames;
    if (rightToLeft) {
        Mirror(_card.txtSoundTitle);
        Mirror(_card.txtMusicTitle);
        // A switch's state is its caption: the button moves.
        Mirror(_card.soundButton);
        Mirror(_card.musicButton);
    }
    settings_ui::Bind(_card.soundButton, [this] { SetSound(!_soundOn); });
    settings_ui::Bind(_card.musicButton, [this] { SetMusic(!_musicOn); });
    for (size_t i = 0; i < _card.blockButtons.size(); ++i)
        settings_ui::Bind(_card.blockButtons[i], [this, i] { SetBlockFrames(engine::AudioDevice::BLOCK_CHOICES[i]); });
}

void SoundSection::ShowTexts() {
    Show(_card.txtSoundTitle, Text(L::Keys::Sounds));
    Show(_card.txtMusicTitle, Text(L::Keys::Music));
    Show(_card.txtBlockTitle, Text(L::Keys::SettingsAudioBlock));
    // One word per size, from the quickest answer to the one that never stutters.
    static const std::array<std::string, 4> WORDS{L::Keys::SettingsLatencyLowest, L::Keys::SettingsLatencyLow,
                                                  L::Keys::SettingsLatencyNormal, L::Keys::SettingsLatencySafe};
    static_assert(std::size(engine::AudioDevice::BLOCK_CHOICES) == WORDS.size());
    for (size_t i = 0; i < _card.blockButtons.size(); ++i) Show(Caption(_card.blockButtons[i]), Text(WORDS[i]));
    ShowSwitches();
    ShowBlock();
}

void SoundSection::SetSound(bool on) {
    _soundOn = on;
    AudioSettings::SaveSound(on);
    Audio::ApplySwitches(_soundOn, _musicOn);
    ShowSwitches();
}

void SoundSection::SetMusic(bool on) {
    _musicOn = on;
    AudioSettings::SaveMusic(on);
    Audio::ApplySwitches(_soundOn, _musicOn);
    ShowSwitches();
}

void SoundSection::ShowSwitches() {
    Show(_card.txtSoundState, Text(_soundOn ? L::Keys::SettingsOn : L::Keys::SettingsOff));
    Show(_card.txtMusicState, Text(_musicOn ? L::Keys::SettingsOn : L::Keys::SettingsOff));
    Tint(_card.soundButton, _soundOn ? Palette::ACCENT : Palette::OFF);
    Tint(_card.musicButton, _musicOn ? Palette::ACCENT : Palette::OFF);
}

void SoundSection::SetBlockFrames(int frames) {
    if (!AudioSettings::SaveBlockFrames(frames)) return;
    _blockFrames = frames;
    const engine::AudioDevice* device = engine::AudioDevice::Current();
    // A sound card is opened again with the new block; sources play on (their voices live in
    // the mixer). The virtual device has no blocks to change.
    if (device && !device->isVirtual() && device->requestedBlockFrames() != frames) engine::AudioDevice::OpenSdl(frames);
    ShowBlock();
}

void SoundSection::ShowBlock() {
    for (size_t i = 0; i < _card.blockButtons.size(); ++i)
        Tint(_card.blockButtons[i], engine::AudioDevice::BLOCK_CHOICES[i] == _blockFrames ? Palette::BLUE : Palette::IDLE);
    const engine::AudioDevice* device = engine::AudioDevice::Current();
    const std::string asked = L::GetLocalizedNumber(_blockFrames);
    if (device && device->blockFrames() > 0 && device->rate() > 0) {
        const float ms = std::round(10.0f * static_cast<float>(device->blockFrames()) * 1000.0f /
                                    static_cast<float>(device->rate())) / 10.0f;
        Show(_card.txtBlockInfo, Fill(L::Keys::SettingsBlockInfo, {asked, L::GetLocalizedNumber(device->blockFrames()),
                                                                   L::GetLocalizedNumber(ms)}));
    } else {
        Show(_card.txtBlockInfo, Fill(L::Keys::SettingsBlockSilent, {asked}));
    }
}

// ---- Keys --------------------------------------------------------------------------------------

void KeysSection::Start(bool rightToLeft) {
    if (rightToLeft) {
        Mirror(_card.txtKeysTitle);
        Mirror(_card.txtKeysCurrent);
        Mirror(_card.keysButton);
    }
    settings_ui::Bind(_card.keysButton, [this] { Open(); });
    settings_ui::Bind(_card.keysDoneButton, [this] { Close(); });
    if (_card.keysOverlay) _card.keysOverlay->SetActive(false);
}

void KeysSection::ShowTexts() {
    Show(_card.txtKeysTitle, Text(L::Keys::SettingsKeys));
    Show(_card.txtKeysButton, Text(L::Keys::SettingsKeysChange));
    Show(_card.txtKeysDone, Text(L::Keys::Ok));
    ShowKeys();
}

void KeysSection::ShowKeys() {
    std::string shown;
    for (const std::string& key : KeyBindings::Load()) shown += (shown.empty() ? "" : " ") + key;
    Show(_card.txtKeysCurrent, shown);
}

void KeysSection::Open() {
    if (_card.keysOverlay) _card.keysOverlay->SetActive(true);
}

void KeysSection::Close() {
    if (!open()) return;
    if (_card.keysPanel && _card.keysPanel->waitingLane() >= 0) _card.keysPanel->Choose(_card.keysPanel->waitingLane());
    _card.keysOverlay->SetActive(false);
    ShowKeys();
}

bool KeysSection::open() const { return _card.keysOverlay && _card.keysOverlay->activeSelf(); }

bool KeysSection::TakeBack() {
    if (!open()) return false;
    if (!_card.keysPanel || !_card.keysPanel->TakeBack()) Close();
    return true;
}

} // namespace tessaly
