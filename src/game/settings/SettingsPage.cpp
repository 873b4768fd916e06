#include "game/settings/SettingsPage.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SoundCanvas.h"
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
#include "game/state/AccountManager.h"
#include "game/state/AudioSettings.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"

namespace tessaly {

namespace {

using L = LocalizationManager;
using Audio = SharedResources::Audio;

std::string Text(const std::string& key) { return L::GetLocalizedValue(key); }
std::string Fill(const std::string& key, const std::vector<std::string>& values) {
    return Utilities::Fulfill(Text(key), values);
}
std::string Signed(int ms) { return L::GetLocalizedSignedNumber(ms); }

void Show(engine::Label* label, const std::string& text, bool number = false) {
    if (!label) return;
    const std::string& font = number ? L::GetLocalizedFontNumber() : L::GetLocalizedFont();
    if (!font.empty()) label->SetFont(font);
    label->SetText(text);
}

void Tint(engine::Button* button, engine::Color color) {
    if (!button) return;
    if (auto* image = button->node()->GetComponent<engine::Image>()) image->color = color;
}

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

float SliderValue(int ms) {
    return static_cast<float>(ms - AudioSettings::MIN_OFFSET_MS) /
           static_cast<float>(AudioSettings::MAX_OFFSET_MS - AudioSettings::MIN_OFFSET_MS);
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
    _offsetMs = stored.offsetMs;
    _soundOn = stored.soundOn;
    _musicOn = stored.musicOn;
    _blockFrames = stored.blockFrames;
    // Persian reads from the right: each title goes to the right of what it names.
    if (AccountManager::GetLanguage() == "FA")
        for (engine::Label* label : {_view.offset.txtOffsetTitle, _view.offset.txtOffsetValue, _view.sound.txtSoundTitle, _view.sound.txtMusicTitle, _view.sound.txtSoundState, _view.sound.txtMusicState}) {
            if (!label) continue;
            engine::Node* n = label == _view.sound.txtSoundState || label == _view.sound.txtMusicState ? label->node()->parent() : label->node();
            n->rect.anchoredPosition.x = -n->rect.anchoredPosition.x;
        }
    if (AccountManager::GetLanguage() == "FA")
        for (engine::Component* part : std::initializer_list<engine::Component*>{_view.keys.txtKeysTitle, _view.keys.txtKeysCurrent, _view.keys.keysButton})
            if (part) part->node()->rect.anchoredPosition.x = -part->node()->rect.anchoredPosition.x;
    ShowTexts();
    if (!stored.damaged.empty()) ShowNotice(Text(L::Keys::SettingsDamaged));

    auto bind = [](engine::Button* button, std::function<void()> action) {
        if (!button) return;
        button->onClick.AddListener([action = std::move(action)] {
            Audio::PlayTabButtonSound();
            action();
        });
    };
    bind(_view.backButton, [] { SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU); });
    for (size_t i = 0; i < STEPS.size(); ++i)
        bind(_view.offset.stepButtons[i], [this, i] { SetOffset(static_cast<long long>(_offsetMs) + STEPS[i], true); });
    bind(_view.offset.previewButton, [this] { TogglePreview(); });
    bind(_view.calibration.listenButton, [this] { StartTest(Test::Listening); });
    bind(_view.calibration.watchButton, [this] { StartTest(Test::Watching); });
    bind(_view.calibration.saveButton, [this] { SaveProposal(); });
    bind(_view.sound.soundButton, [this] { SetSound(!_soundOn); });
    bind(_view.sound.musicButton, [this] { SetMusic(!_musicOn); });
    for (size_t i = 0; i < _view.sound.blockButtons.size(); ++i)
        bind(_view.sound.blockButtons[i], [this, i] { SetBlockFrames(engine::AudioDevice::BLOCK_CHOICES[i]); });
    bind(_view.keys.keysButton, [this] { OpenKeys(); });
    bind(_view.keys.keysDoneButton, [this] { CloseKeys(); });
    if (_view.calibration.testPanel) _view.calibration.testPanel->SetActive(false);
    if (_view.calibration.flashMarker) _view.calibration.flashMarker->SetActive(false);
    if (_view.keys.keysOverlay) _view.keys.keysOverlay->SetActive(false);
}

void SettingsPage::ShowTexts() {
    Show(_view.txtTitle, Text(L::Keys::SettingsTitle));
    Show(_view.offset.txtOffsetTitle, Text(L::Keys::SettingsOffset));
    Show(_view.offset.txtOffsetHint, Text(L::Keys::SettingsOffsetHint));
    Show(_view.calibration.txtCalibrationTitle, Text(L::Keys::SettingsCalibration));
    Show(_view.calibration.txtListenButton, Text(L::Keys::SettingsListenTest));
    Show(_view.calibration.txtWatchButton, Text(L::Keys::SettingsWatchTest));
    Show(_view.calibration.txtSaveButton, Text(L::Keys::Save));
    Show(_view.sound.txtSoundTitle, Text(L::Keys::Sounds));
    Show(_view.sound.txtMusicTitle, Text(L::Keys::Music));
    Show(_view.sound.txtBlockTitle, Text(L::Keys::SettingsAudioBlock));
    Show(_view.keys.txtKeysTitle, Text(L::Keys::SettingsKeys));
    Show(_view.keys.txtKeysButton, Text(L::Keys::SettingsKeysChange));
    Show(_view.keys.txtKeysDone, Text(L::Keys::Ok));
    ShowKeys();
    for (size_t i = 0; i < _view.sound.blockButtons.size(); ++i)
        if (_view.sound.blockButtons[i])
            if (engine::Node* caption = _view.sound.blockButtons[i]->node()->GetChild(0))
                Show(caption->GetComponent<engine::Label>(), L::GetLocalizedNumber(engine::AudioDevice::BLOCK_CHOICES[i]),
                     true);
    for (size_t i = 0; i < _view.offset.stepButtons.size(); ++i)
        if (_view.offset.stepButtons[i])
            if (engine::Node* caption = _view.offset.stepButtons[i]->node()->GetChild(0))
                Show(caption->GetComponent<engine::Label>(), Signed(STEPS[i]), true);
    ShowOffset();
    ShowSwitches();
    ShowBlock();
    ShowResults();
    Show(_view.offset.txtPreviewButton, Text(_previewing ? L::Keys::SettingsStop : L::Keys::SettingsPreview));
    Show(_view.txtNotice, _notice);
}

void SettingsPage::ShowNotice(const std::string& text) {
    _notice = text;
    Show(_view.txtNotice, text);
}

// ---- Offset ------------------------------------------------------------------------------------

void SettingsPage::SetOffset(long long ms, bool store) {
    if (!AudioSettings::IsOffset(ms)) {
        ShowNotice(Text(L::Keys::SettingsOffsetRange));
        ms = std::clamp<long long>(ms, AudioSettings::MIN_OFFSET_MS, AudioSettings::MAX_OFFSET_MS);
    }
    _offsetMs = static_cast<int>(ms);
    ShowOffset();
    if (store) {
        AudioSettings::SaveOffset(_offsetMs);
        _offsetDirty = false;
    }
}

void SettingsPage::ShowOffset() {
    Show(_view.offset.txtOffsetValue, Fill(L::Keys::SettingsMs, {Signed(_offsetMs)}), true);
    if (_view.offset.offsetSlider) _view.offset.offsetSlider->SetValueWithoutNotify(SliderValue(_offsetMs));
}

void SettingsPage::DragSlider() {
    if (!_view.offset.offsetSlider || _test != Test::None) return;
    const engine::Rect track = _view.offset.offsetSlider->node()->rect.WorldRect();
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
            if (_offsetDirty) SetOffset(_offsetMs, true);
            continue;
        }
        const float width = std::max(1.0f, track.max.x - track.min.x);
        const float k = std::clamp((touch.position.x - track.min.x) / width, 0.0f, 1.0f);
        const long long ms = std::lround(AudioSettings::MIN_OFFSET_MS +
                                         k * (AudioSettings::MAX_OFFSET_MS - AudioSettings::MIN_OFFSET_MS));
        if (ms != _offsetMs) {
            SetOffset(ms, false);
            _offsetDirty = true;
        }
    }
}

void SettingsPage::TogglePreview() {
    _previewing = !_previewing;
    if (_previewing) {
        _previewSource->Stop();
        _previewSource->Play();
    } else {
        _previewSource->Stop();
    }
    Show(_view.offset.txtPreviewButton, Text(_previewing ? L::Keys::SettingsStop : L::Keys::SettingsPreview));
    UpdatePreview();
}

void SettingsPage::UpdatePreview() {
    if (!_view.offset.previewTile || !_view.offset.previewLane || !_view.offset.previewLine) return;
    _view.offset.previewTile->SetActive(_previewing);
    if (!_previewing) return;
    // The tile reaches the line when the click is heard: the click's clock held back by the
    // offset, as the game's tiles are.
    const double shifted = ClockMs(_previewSource) - _offsetMs;
    double phase = std::fmod(shifted, PREVIEW_PERIOD_MS) / PREVIEW_PERIOD_MS;
    if (phase < 0) phase += 1;
    const engine::Rect lane = _view.offset.previewLane->rect.WorldRect();
    const float lineY = _view.offset.previewLine->rect.WorldRect().Center().y;
    const float top = lane.max.y;
    // It rests on the line for a moment after the click, then falls from the top of the lane
    // to reach the line at the next click.
    const float fall = std::max(0.0f, top - _view.offset.previewTile->rect.RectSize().y - lineY);
    const double rest = PREVIEW_REST_MS / PREVIEW_PERIOD_MS;
    const double remaining = phase < rest ? 0.0 : (1.0 - phase) / (1.0 - rest);
    const float y = lineY + static_cast<float>(remaining) * fall;
    const engine::Vec2 at = _view.offset.previewTile->rect.WorldPosition();
    _view.offset.previewTile->rect.SetWorldPosition({at.x, y});
}

// ---- Calibration -------------------------------------------------------------------------------

double SettingsPage::ClockMs(const engine::AudioSource* source) const {
    return source ? static_cast<double>(source->time()) * 1000.0 : 0.0;
}

void SettingsPage::StartTest(Test test) {
    if (test == Test::None || _test != Test::None) return;
    if (_previewing) TogglePreview();
    _test = test;
    _taps.clear();
    ShowNotice("");
    if (_view.calibration.testPanel) _view.calibration.testPanel->SetActive(true);
    if (_view.calibration.flashMarker) _view.calibration.flashMarker->SetActive(false);
    if (_view.calibration.flashBase) _view.calibration.flashBase->SetActive(test == Test::Watching);
    Show(_view.calibration.txtTestHow, Text(test == Test::Listening ? L::Keys::SettingsListenHow : L::Keys::SettingsWatchHow));
    // The watching test is silent; its clicks still run the clock the flashes follow.
    _testSource->Stop();
    _testSource->SetVolume(test == Test::Listening ? 1.0f : 0.0f);
    _testSource->Play();
    engine::Log::Info(std::string("Settings: the ") + (test == Test::Listening ? "listening" : "watching") +
                      " test starts");
}

void SettingsPage::UpdateTest() {
    if (_test == Test::None) return;
    const double now = ClockMs(_testSource);
    for (const engine::Touch& touch : engine::Input::touches())
        if (touch.phase == engine::TouchPhase::Began) _taps.push_back(now);
    if (_test == Test::Watching && _view.calibration.flashMarker) {
        bool lit = false;
        for (int beat = 0; beat < Calibration::BEATS; ++beat) {
            const double since = now - Calibration::BeatMs(beat);
            if (since >= 0 && since < FLASH_MS) lit = true;
        }
        if (_view.calibration.flashMarker->activeSelf() != lit) _view.calibration.flashMarker->SetActive(lit);
    }
    if (now >= Calibration::LengthMs() || !_testSource->isPlaying()) FinishTest();
}

void SettingsPage::FinishTest() {
    const Test test = _test;
    _test = Test::None;
    _testSource->Stop();
    if (_view.calibration.testPanel) _view.calibration.testPanel->SetActive(false);
    if (_view.calibration.flashMarker) _view.calibration.flashMarker->SetActive(false);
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

void SettingsPage::ShowResults() {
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
    Show(_view.calibration.txtListenResult, line(_listening, L::Keys::SettingsListenResult, L::Keys::SettingsListenPending));
    Show(_view.calibration.txtWatchResult, line(_watching, L::Keys::SettingsWatchResult, L::Keys::SettingsWatchPending));
    if (_proposal)
        Show(_view.calibration.txtProposal, Fill(L::Keys::SettingsProposal, {Signed(*_proposal)}));
    else
        Show(_view.calibration.txtProposal, Text(L::Keys::SettingsRunBoth));
    if (_view.calibration.saveButton) _view.calibration.saveButton->node()->SetActive(_proposal.has_value());
}

void SettingsPage::SaveProposal() {
    if (!_proposal) return;
    SetOffset(*_proposal, true);
    ShowNotice(Fill(L::Keys::SettingsOffsetSaved, {Signed(_offsetMs)}));
}

// ---- Switches and block ------------------------------------------------------------------------

void SettingsPage::SetSound(bool on) {
    _soundOn = on;
    AudioSettings::SaveSound(on);
    Audio::ApplySwitches(_soundOn, _musicOn);
    ShowSwitches();
}

void SettingsPage::SetMusic(bool on) {
    _musicOn = on;
    AudioSettings::SaveMusic(on);
    Audio::ApplySwitches(_soundOn, _musicOn);
    ShowSwitches();
}

void SettingsPage::ShowSwitches() {
    Show(_view.sound.txtSoundState, Text(_soundOn ? L::Keys::SettingsOn : L::Keys::SettingsOff));
    Show(_view.sound.txtMusicState, Text(_musicOn ? L::Keys::SettingsOn : L::Keys::SettingsOff));
    Tint(_view.sound.soundButton, _soundOn ? Palette::ACCENT : Palette::OFF);
    Tint(_view.sound.musicButton, _musicOn ? Palette::ACCENT : Palette::OFF);
}

void SettingsPage::SetBlockFrames(int frames) {
    if (!AudioSettings::SaveBlockFrames(frames)) return;
    _blockFrames = frames;
    const engine::AudioDevice* device = engine::AudioDevice::Current();
    // A sound card is opened again with the new block; sources play on (their voices live in
    // the mixer). The virtual device has no blocks to change.
    if (device && !device->isVirtual() && device->requestedBlockFrames() != frames) engine::AudioDevice::OpenSdl(frames);
    ShowBlock();
}

void SettingsPage::ShowBlock() {
    for (size_t i = 0; i < _view.sound.blockButtons.size(); ++i)
        Tint(_view.sound.blockButtons[i], engine::AudioDevice::BLOCK_CHOICES[i] == _blockFrames ? Palette::BLUE : Palette::IDLE);
    const engine::AudioDevice* device = engine::AudioDevice::Current();
    const std::string asked = L::GetLocalizedNumber(_blockFrames);
    if (device && device->blockFrames() > 0 && device->rate() > 0) {
        const float ms = std::round(10.0f * static_cast<float>(device->blockFrames()) * 1000.0f /
                                    static_cast<float>(device->rate())) / 10.0f;
        Show(_view.sound.txtBlockInfo, Fill(L::Keys::SettingsBlockInfo, {asked, L::GetLocalizedNumber(device->blockFrames()),
                                                             L::GetLocalizedNumber(ms)}));
    } else {
        Show(_view.sound.txtBlockInfo, Fill(L::Keys::SettingsBlockSilent, {asked}));
    }
}

// ---- Keys --------------------------------------------------------------------------------------

void SettingsPage::ShowKeys() {
    std::string shown;
    for (const std::string& key : KeyBindings::Load()) shown += (shown.empty() ? "" : " ") + key;
    Show(_view.keys.txtKeysCurrent, shown);
}

void SettingsPage::OpenKeys() {
    if (_view.keys.keysOverlay) _view.keys.keysOverlay->SetActive(true);
}

void SettingsPage::CloseKeys() {
    if (!keysOpen()) return;
    if (_view.keys.keysPanel && _view.keys.keysPanel->waitingLane() >= 0) _view.keys.keysPanel->Choose(_view.keys.keysPanel->waitingLane());
    _view.keys.keysOverlay->SetActive(false);
    ShowKeys();
}

bool SettingsPage::keysOpen() const { return _view.keys.keysOverlay && _view.keys.keysOverlay->activeSelf(); }

bool SettingsPage::TakeBack() {
    if (_current && _current->keysOpen()) {
        if (_current->_view.keys.keysPanel && _current->_view.keys.keysPanel->TakeBack()) return true;
        _current->CloseKeys();
        return true;
    }
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    return true;
}

// ---- Every frame -------------------------------------------------------------------------------

void SettingsPage::Update() {
    if (_test != Test::None) {
        UpdateTest();
        return;
    }
    if (!keysOpen()) DragSlider();
    UpdatePreview();
}

} // namespace tessaly
