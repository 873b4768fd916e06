// The settings page on the headless host at 50 fps (one frame is 20 ms, so beats and taps fall on
// whole frames): the real shell, the virtual audio device, taps scripted in the --input format.
#include "IgnoreLeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/VirtualAudioDevice.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/input/Input.h"
#include "engine/platform/Prefs.h"
#include "engine/routine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "game/gameplay/InputScript.h"
#include "game/gameplay/KeyBindingPanel.h"
#include "game/gameplay/KeyBindings.h"
#include "game/pages/GamePages.h"
#include "game/settings/SettingsPage.h"
#include "game/settings/SettingsScene.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/AudioSettings.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/TempProfile.h"

using namespace tessaly;
using Audio = SharedResources::Audio;
using Keys = LocalizationManager::Keys;

namespace {

constexpr int FPS = 50;
constexpr int FRAME_MS = 1000 / FPS;

std::string Text(const std::string& key) { return LocalizationManager::GetLocalizedValue(key); }

class SettingsPageTest : public ::testing::Test {
protected:
    TempProfile profile;
    engine::HeadlessHost host{FPS};
    engine::VirtualAudioDevice* device = nullptr;
    std::unique_ptr<InputScript> script;

    void SetUp() override {
        device = engine::AudioDevice::OpenVirtual(true);
        LocalizationManager::LoadLocalizedText("EN");
        GamePages::RegisterAll();
    }
    void TearDown() override {
        if (script) engine::Input::RemoveSource(script.get());
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        engine::AudioDevice::Close();
        SharedResources::CURRENT_PAGE.clear();
    }

    SettingsPage* Open() {
        ShellScenes::BuildShell();
        host.Step();
        SharedResources::OnPageSelected(Config::PAGE_SETTINGS);
        EXPECT_TRUE(host.StepUntil([] {
            return SettingsPage::Current() && engine::SceneManager::ActiveSceneName() == Config::PAGE_SETTINGS;
        }, 300));
        EXPECT_TRUE(host.StepUntil([] {
            auto* shell = SharedResources::sharedResources;
            return shell && !shell->sceneFaderCanvas->activeInHierarchy();
        }, 120));
        return SettingsPage::Current();
    }

    void Press(engine::Button* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->node()->activeInHierarchy());
        host.Tap(button->node()->rect.WorldRect().Center());
        host.Step(2);
    }

    // Starts `test` with its button and taps `lateMs` after each of the first `beats` beats, the
    // taps written as --input lines; returns when the test is over.
    void RunTest(SettingsPage* page, SettingsPage::Test test, double lateMs, int beats = Calibration::BEATS) {
        Press(test == SettingsPage::Test::Listening ? page->view().calibration.listenButton : page->view().calibration.watchButton);
        ASSERT_EQ(page->runningTest(), test);
        // The clicks started on this frame: the test's clock reads FRAME_MS more on each frame after.
        const long long start = engine::Time::frameCount;
        std::string lines;
        for (int beat = 0; beat < beats; ++beat) {
            const long long frame = start + std::llround((Calibration::BeatMs(beat) + lateMs) / FRAME_MS);
            lines += "{\"frame\": " + std::to_string(frame) + ", \"tap\": " + std::to_string(beat % 4) + "}\n";
        }
        std::string error;
        auto events = InputScript::Parse(lines, error);
        ASSERT_TRUE(events) << error;
        if (script) engine::Input::RemoveSource(script.get());
        script = std::make_unique<InputScript>(std::move(*events));
        engine::Input::AddSource(script.get());
        ASSERT_TRUE(host.StepUntil([page] { return page->runningTest() == SettingsPage::Test::None; },
                                   static_cast<int>(Calibration::LengthMs() / FRAME_MS) + 10));
    }

    // The loudest sample the device plays over the next `frames` frames, after the first one (a
    // switch takes effect within one audio block).
    float LoudestOver(int frames) {
        device->SetCapture(true);
        host.Step();
        device->ClearCaptured();
        host.Step(frames);
        float peak = 0;
        for (float s : device->captured()) peak = std::max(peak, std::fabs(s));
        device->SetCapture(false);
        return peak;
    }
};

TEST_F(SettingsPageTest, TapsSixtyAndTwentyMsLateProposeFortyAndSaveStoresIt) {
    SettingsPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view().calibration.txtProposal->text(), Text(Keys::SettingsRunBoth));
    EXPECT_FALSE(page->view().calibration.saveButton->node()->activeSelf());

    RunTest(page, SettingsPage::Test::Listening, 60);
    ASSERT_TRUE(page->listening());
    EXPECT_TRUE(page->listening()->ok());
    EXPECT_EQ(page->listening()->counted, Calibration::BEATS);
    EXPECT_NEAR(page->listening()->medianMs, 60, 2);
    EXPECT_EQ(page->proposal(), std::nullopt);   // one test is not enough

    RunTest(page, SettingsPage::Test::Watching, 20);
    ASSERT_TRUE(page->watching());
    EXPECT_NEAR(page->watching()->medianMs, 20, 2);
    ASSERT_TRUE(page->proposal());
    EXPECT_NEAR(*page->proposal(), 40, 2);
    EXPECT_EQ(page->view().calibration.txtProposal->text(), "Proposed offset: +" + std::to_string(*page->proposal()) + " ms");
    EXPECT_FALSE(engine::Prefs::HasKey(AudioSettings::KEY_OFFSET));   // nothing stored before "Save"

    Press(page->view().calibration.saveButton);
    EXPECT_EQ(AudioSettings::Load().offsetMs, *page->proposal());
    EXPECT_EQ(page->offsetMs(), *page->proposal());
}

// The frames (counted from `start`) on which `lit` turns true, over the next `frames` frames.
template <class Lit>
std::vector<long long> Onsets(engine::HeadlessHost& host, long long start, int frames, Lit lit) {
    std::vector<long long> onsets;
    bool before = false;
    for (int i = 0; i < frames; ++i) {
        host.Step();
        const bool now = lit();
        if (now && !before) onsets.push_back(engine::Time::frameCount - start);
        before = now;
    }
    return onsets;
}

TEST_F(SettingsPageTest, TheListeningTestClicksAndTheWatchingTestOnlyFlashes) {
    SettingsPage* page = Open();
    for (auto test : {SettingsPage::Test::Listening, SettingsPage::Test::Watching}) {
        const bool listening = test == SettingsPage::Test::Listening;
        Press(listening ? page->view().calibration.listenButton : page->view().calibration.watchButton);
        const long long start = engine::Time::frameCount;
        host.Step(30);   // the button's own click has died away; the first beat is at 1000 ms
        device->SetCapture(true);
        device->ClearCaptured();
        auto flashes = Onsets(host, start, 60, [page] { return page->view().calibration.flashMarker->activeSelf(); });
        float loudest = 0;
        for (float s : device->captured()) loudest = std::max(loudest, std::fabs(s));
        device->SetCapture(false);
        if (listening) {
            EXPECT_GT(loudest, 0.2f);   // the clicks of beats 0 and 1
            EXPECT_TRUE(flashes.empty());   // the screen stays still
        } else {
            EXPECT_EQ(loudest, 0.0f);
            EXPECT_EQ(flashes, (std::vector<long long>{1000 / FRAME_MS, 1500 / FRAME_MS}));
        }
        host.StepUntil([page] { return page->runningTest() == SettingsPage::Test::None; }, 1000);
    }
}

TEST_F(SettingsPageTest, NoTapsOrTapsOffTheBeatSayWhyAndProposeNothing) {
    struct Case {
        std::string name;
        int beats;
        double lateMs;
        std::string message;
    };
    SettingsPage* page = Open();
    RunTest(page, SettingsPage::Test::Watching, 20);   // a good watching test is already there
    for (const Case& c : std::vector<Case>{{"no taps", 0, 0, Text(Keys::SettingsNoTaps)},
                                           {"between the beats", Calibration::BEATS, 250, Text(Keys::SettingsOffBeat)},
                                           {"too few", 5, 0, Text(Keys::SettingsOffBeat)}}) {
        RunTest(page, SettingsPage::Test::Listening, c.lateMs, c.beats);
        ASSERT_TRUE(page->listening()) << c.name;
        EXPECT_FALSE(page->listening()->ok()) << c.name;
        EXPECT_EQ(page->view().calibration.txtListenResult->text(), c.message) << c.name;
        EXPECT_EQ(page->proposal(), std::nullopt) << c.name;
        EXPECT_FALSE(page->view().calibration.saveButton->node()->activeSelf()) << c.name;
    }
    EXPECT_FALSE(engine::Prefs::HasKey(AudioSettings::KEY_OFFSET));
}

TEST_F(SettingsPageTest, TapsFarApartStillProposeAnOffsetInRange) {
    // Taps count within 150 ms of a beat, so two medians are at most 300 ms apart.
    SettingsPage* page = Open();
    RunTest(page, SettingsPage::Test::Listening, 140);
    RunTest(page, SettingsPage::Test::Watching, -140);
    EXPECT_EQ(page->proposal(), 280);
    EXPECT_TRUE(page->view().calibration.saveButton->node()->activeSelf());
    EXPECT_EQ(page->view().calibration.txtWatchResult->text(), "Watching: -140 ms, spread ±0 ms");
}

TEST_F(SettingsPageTest, TheOffsetStepsStayInRangeAndEveryChangeIsStored) {
    engine::Prefs::SetInt(AudioSettings::KEY_OFFSET, 295);
    SettingsPage* page = Open();
    EXPECT_EQ(page->offsetMs(), 295);
    EXPECT_EQ(page->view().offset.txtOffsetValue->text(), "+295 ms");
    EXPECT_EQ(page->notice(), "");
    Press(page->view().offset.stepButtons[2]);   // +1
    EXPECT_EQ(AudioSettings::Load().offsetMs, 296);
    Press(page->view().offset.stepButtons[3]);   // +10: past the end
    EXPECT_EQ(page->offsetMs(), 300);
    EXPECT_EQ(AudioSettings::Load().offsetMs, 300);
    EXPECT_EQ(page->notice(), Text(Keys::SettingsOffsetRange));
    EXPECT_EQ(page->view().txtNotice->text(), Text(Keys::SettingsOffsetRange));
    page->SetOffset(-100000, true);
    EXPECT_EQ(AudioSettings::Load().offsetMs, -300);
    EXPECT_FLOAT_EQ(page->view().offset.offsetSlider->value(), 0.0f);
    Press(page->view().offset.stepButtons[1]);   // -1 at the start of the range
    EXPECT_EQ(AudioSettings::Load().offsetMs, -300);
}

TEST_F(SettingsPageTest, DraggingTheSliderMovesTheOffsetInOneMsStepsAndStoresItOnRelease) {
    SettingsPage* page = Open();
    const engine::Rect bar = page->view().offset.offsetSlider->node()->rect.WorldRect();
    const float y = bar.Center().y;
    auto xFor = [&](int ms) { return bar.min.x + (bar.max.x - bar.min.x) * (ms + 300) / 600.0f; };
    host.Touch(0, {xFor(0), y}, engine::TouchPhase::Began);
    host.Step();
    host.Touch(0, {xFor(123), y}, engine::TouchPhase::Moved);
    host.Step();
    EXPECT_EQ(page->offsetMs(), 123);
    EXPECT_FALSE(engine::Prefs::HasKey(AudioSettings::KEY_OFFSET));   // not on every move
    host.Touch(0, {xFor(124), y}, engine::TouchPhase::Moved);
    host.Step();
    host.Touch(0, {xFor(124), y}, engine::TouchPhase::Ended);
    host.Step(2);
    EXPECT_EQ(page->offsetMs(), 124);
    EXPECT_EQ(AudioSettings::Load().offsetMs, 124);
}

TEST_F(SettingsPageTest, ADamagedStoredValueIsReportedAndItsDefaultUsed) {
    engine::Prefs::SetString(AudioSettings::KEY_OFFSET, "late");
    engine::Prefs::SetInt(AudioSettings::KEY_BLOCK, 999);
    SettingsPage* page = Open();
    EXPECT_EQ(page->offsetMs(), 0);
    EXPECT_EQ(page->blockFrames(), 256);
    EXPECT_EQ(page->view().txtNotice->text(), Text(Keys::SettingsDamaged));
    // Kept as it was until the player chooses.
    EXPECT_EQ(engine::Prefs::GetString(AudioSettings::KEY_OFFSET), "late");
    Press(page->view().sound.blockButtons[2]);
    EXPECT_EQ(AudioSettings::Load().blockFrames, 512);
    EXPECT_TRUE(AudioSettings::Load().damaged.size() == 1);
}

TEST_F(SettingsPageTest, TheSwitchesSilenceTheSoundsAtOnceAndBringThemBack) {
    SettingsPage* page = Open();
    // Sounds first: the switch's own click is a sound, muted by its own press.
    Press(page->view().sound.soundButton);
    EXPECT_FALSE(page->soundOn());
    EXPECT_FALSE(AudioSettings::Load().soundOn);
    EXPECT_EQ(page->view().sound.txtSoundState->text(), Text(Keys::SettingsOff));
    Audio::PlayLoserSound();
    EXPECT_EQ(LoudestOver(10), 0.0f);

    ASSERT_NE(Audio::BackgroundMusic, nullptr);
    Audio::BackgroundMusic->SetVolume(1);
    Audio::BackgroundMusic->Play();
    EXPECT_GT(LoudestOver(5), 0.01f);
    Press(page->view().sound.musicButton);
    EXPECT_FALSE(page->musicOn());
    EXPECT_EQ(LoudestOver(10), 0.0f);
    const float before = Audio::BackgroundMusic->time();
    Press(page->view().sound.musicButton);
    EXPECT_TRUE(AudioSettings::Load().musicOn);
    EXPECT_GT(LoudestOver(5), 0.01f);
    EXPECT_GT(Audio::BackgroundMusic->time(), before);   // it played on under the switch
    Audio::BackgroundMusic->Stop();

    Press(page->view().sound.soundButton);
    Audio::PlayLoserSound();
    EXPECT_GT(LoudestOver(10), 0.01f);
}

TEST_F(SettingsPageTest, StoredSwitchesApplyWhenTheShellBindsItsSounds) {
    AudioSettings::SaveMusic(false);
    Open();
    Audio::BackgroundMusic->SetVolume(1);
    Audio::BackgroundMusic->Play();
    EXPECT_EQ(LoudestOver(10), 0.0f);
    EXPECT_EQ(engine::Mixer::Instance().busGain(Audio::SOUND_BUS), 1.0f);
}

TEST_F(SettingsPageTest, ThePreviewTileLandsOnTheLineWhenTheShiftedClickIsHeard) {
    engine::Prefs::SetInt(AudioSettings::KEY_OFFSET, 100);
    SettingsPage* page = Open();
    Press(page->view().offset.previewButton);
    ASSERT_TRUE(page->previewing());
    const float line = page->view().offset.previewLine->rect.WorldRect().Center().y;
    // The click sounds at 0, 1000, 2000 ms of the loop; with +100 ms the tile lands 100 ms later.
    const long long start = engine::Time::frameCount;
    auto landed = Onsets(host, start, 2 * FPS + 10, [&] {
        return std::fabs(page->view().offset.previewTile->rect.WorldPosition().y - line) < 0.5f;
    });
    EXPECT_EQ(landed, (std::vector<long long>{100 / FRAME_MS, 1100 / FRAME_MS, 2100 / FRAME_MS}));
}

// The keys panel opens over the page; the back key first stops a row's wait, then closes the
// panel, and only then leaves the page, whichever of the panel and the shell reads it first.
TEST_F(SettingsPageTest, TheKeysPanelRebindsOverThePageAndTheBackKeyClosesItStepByStep) {
    SettingsPage* page = Open();
    ASSERT_NE(page->view().keys.keysPanel, nullptr);
    EXPECT_EQ(page->view().keys.txtKeysCurrent->text(), "D F J K");
    EXPECT_FALSE(page->keysOpen());
    Press(page->view().keys.keysButton);
    ASSERT_TRUE(page->keysOpen());

    Press(page->view().keys.keysPanel->rows[0]);
    ASSERT_EQ(page->view().keys.keysPanel->waitingLane(), 0);
    host.Key("A", true);
    host.Step();
    host.Key("A", false);
    host.Step();
    EXPECT_EQ(page->view().keys.keysPanel->waitingLane(), -1);
    EXPECT_EQ(KeyBindings::Load()[0], "A");

    Press(page->view().keys.keysPanel->rows[1]);
    ASSERT_EQ(page->view().keys.keysPanel->waitingLane(), 1);
    host.PressBack();
    host.Step(2);
    EXPECT_EQ(page->view().keys.keysPanel->waitingLane(), -1);
    EXPECT_TRUE(page->keysOpen());
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_SETTINGS);

    host.PressBack();
    host.Step(2);
    EXPECT_FALSE(page->keysOpen());
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_SETTINGS);
    EXPECT_EQ(page->view().keys.txtKeysCurrent->text(), "A F J K");

    host.PressBack();
    host.Step(2);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_MAIN_MENU);
}

TEST_F(SettingsPageTest, TheBackKeyLeavesForTheMainMenu) {
    SettingsPage* page = Open();
    ASSERT_NE(page->view().keys.keysSection, nullptr);
    EXPECT_EQ(page->view().keys.keysSection->name, "Keys");
    host.PressBack();
    host.Step(2);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_MAIN_MENU);
}

} // namespace
