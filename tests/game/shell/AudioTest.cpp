#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/Prefs.h"
#include "game/state/SharedData.h"
#include "game/shell/ShellFixture.h"

using namespace tessaly;
using Audio = SharedResources::Audio;

namespace {

class AudioTest : public ShellFixture {
protected:
    // The volumes seen after each frame that changed it, until it stays put for a second.
    std::vector<float> VolumeSteps() {
        std::vector<float> steps;
        float last = Music()->volume();
        for (int quiet = 0; quiet < 60;) {
            host.Step();
            float now = Music()->volume();
            if (now != last) {
                steps.push_back(now);
                quiet = 0;
            } else {
                ++quiet;
            }
            last = now;
        }
        return steps;
    }
};

} // namespace

TEST_F(AudioTest, SourcesAreBoundInOrder) {
    auto* shell = SharedResources::sharedResources->node();
    std::vector<engine::AudioSource*> sources;
    for (const auto& c : shell->components())
        if (auto* s = dynamic_cast<engine::AudioSource*>(c.get())) sources.push_back(s);
    ASSERT_EQ(sources.size(), 11u);
    engine::AudioSource* bound[] = {Audio::GameSound,   Audio::CoinsCounter,   Audio::WinnerSound,
                                    Audio::DBSound,     Audio::BackgroundMusic, Audio::EndLoadingSound,
                                    Audio::TabButtonSound, Audio::FillSquareDbSound, Audio::BackgroundDB,
                                    Audio::LoserSound,  Audio::ClickSound};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(bound[i], sources[i]) << i;
}

TEST_F(AudioTest, FadeInFromSilenceTakesThirteenSteps) {
    Music()->SetVolume(1);
    Music()->Play();
    host.Step(30);
    ASSERT_GT(Music()->time(), 0.3f);
    Audio::PlayBackGroundMainMenuMusic();
    // Restarted from its beginning at volume 0.
    EXPECT_EQ(Music()->volume(), 0);
    EXPECT_TRUE(Music()->isPlaying());
    EXPECT_LT(Music()->time(), 0.05f);
    auto steps = VolumeSteps();
    EXPECT_EQ(steps.size(), 13u);
    EXPECT_FLOAT_EQ(steps.front(), 0.08f);
    EXPECT_EQ(steps.back(), 1.0f);
    EXPECT_TRUE(Music()->isPlaying());
}

TEST_F(AudioTest, FadeOutFromFullTakesSixStepsThenPausesOrStops) {
    for (bool pause : {true, false}) {
        Music()->SetVolume(1);
        Music()->Play();
        host.Step(30);
        Audio::StopBackGroundMainMenuMusic(pause);
        auto steps = VolumeSteps();
        EXPECT_EQ(steps.size(), 6u) << pause;
        EXPECT_GT(steps[4], 0.0f) << "five subtractions of 0.2 leave a remainder";
        EXPECT_EQ(steps.back(), 0.0f);
        EXPECT_FALSE(Music()->isPlaying());
        if (pause) {
            EXPECT_GT(Music()->time(), 0.5f) << "a pause keeps the position";
        } else {
            EXPECT_EQ(Music()->time(), 0.0f) << "a stop rewinds";
        }
    }
}

TEST_F(AudioTest, TwoFadeOutsRunSideBySide) {
    Music()->SetVolume(1);
    Music()->Play();
    host.Step(10);
    Audio::StopBackGroundMainMenuMusic(false);
    Audio::StopBackGroundMainMenuMusic(true);
    auto steps = VolumeSteps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_NEAR(steps[0], 0.6f, 1e-5);
    EXPECT_NEAR(steps[1], 0.2f, 1e-5);
    EXPECT_EQ(steps[2], 0.0f);
    EXPECT_FALSE(Music()->isPlaying());
    // The stop ran first and rewound; the pause after it kept that position.
    EXPECT_EQ(Music()->time(), 0.0f);
}

TEST_F(AudioTest, FadeOutDuringFadeInStillSilencesAndTheFadeInGoesOnRaising) {
    Audio::PlayBackGroundMainMenuMusic();
    host.Step(20);   // a few steps in
    float before = Music()->volume();
    ASSERT_GT(before, 0.0f);
    Audio::StopBackGroundMainMenuMusic(true);
    bool silencedWhileFalling = false;
    for (int i = 0; i < 300; ++i) {
        host.Step();
        if (!Music()->isPlaying()) silencedWhileFalling = true;
    }
    EXPECT_TRUE(silencedWhileFalling);
    EXPECT_FALSE(Music()->isPlaying());
    EXPECT_EQ(Music()->volume(), 1.0f) << "the fade-in keeps raising the paused source";
}

TEST_F(AudioTest, FadeOutOfASilentSourceEndsAtOnce) {
    Music()->SetVolume(0);
    Music()->Play();
    host.Step(30);
    Audio::StopBackGroundMainMenuMusic(true);
    EXPECT_FALSE(Music()->isPlaying());
    EXPECT_GT(Music()->time(), 0.3f);
}

TEST_F(AudioTest, GatedCuesStayQuietUntilTheirSwitchesAreOn) {
    struct Case {
        const char* name;
        void (*play)();
        engine::AudioSource* (*source)();
        bool needsFlag;
        const char* pref;   // null: no stored switch
    };
    const Case cases[] = {
        {"WinnerSound", Audio::PlayWinnerSound, [] { return Audio::WinnerSound; }, true, "canPlayMusic"},
        {"ClickSound", Audio::PlayClickSound, [] { return Audio::ClickSound; }, true, nullptr},
        {"DBSound", Audio::PlayDbClick, [] { return Audio::DBSound; }, true, "canPlaySound"},
        {"EndLoadingSound", Audio::PlayEndLoadingSound, [] { return Audio::EndLoadingSound; }, true, "canPlaySound"},
        {"FillSquareDbSound", Audio::PlayFillSquareDbSound, [] { return Audio::FillSquareDbSound; }, true,
         "canPlaySound"},
        {"BackgroundDB", Audio::PlayBackGroundDb, [] { return Audio::BackgroundDB; }, false, "canPlayMusic"},
    };
    for (const auto& c : cases) {
        SharedData::CanPlaySound = false;
        engine::Prefs::SetInt("canPlaySound", 0);
        engine::Prefs::SetInt("canPlayMusic", 0);
        c.play();
        EXPECT_FALSE(c.source()->isPlaying()) << c.name << " with every switch off";
        if (c.needsFlag && c.pref) {
            engine::Prefs::SetInt(c.pref, 1);
            c.play();
            EXPECT_FALSE(c.source()->isPlaying()) << c.name << " without SharedData::CanPlaySound";
            engine::Prefs::SetInt(c.pref, 2);
        }
        SharedData::CanPlaySound = true;
        if (c.pref) engine::Prefs::SetInt(c.pref, 1);
        c.play();
        EXPECT_TRUE(c.source()->isPlaying()) << c.name << " with its switches on";
        c.source()->Stop();
    }
    // The ungated cues play at once.
    Audio::PlayTabButtonSound();
    Audio::PlayLoserSound();
    Audio::PlayCoinCounter();
    EXPECT_TRUE(Audio::TabButtonSound->isPlaying());
    EXPECT_TRUE(Audio::LoserSound->isPlaying());
    EXPECT_TRUE(Audio::CoinsCounter->isPlaying());
    Audio::stopLoserSound();
    EXPECT_FALSE(Audio::LoserSound->isPlaying());
}

TEST(AudioUnboundTest, EveryOperationBeforeBindingDoesNothing) {
    engine::HeadlessHost host{60};
    for (auto op : {Audio::PlayTabButtonSound, Audio::PlayCoinCounter, Audio::PlayGameSound, Audio::StopGameSound,
                    Audio::PlayLoserSound, Audio::stopLoserSound, Audio::PlayWinnerSound, Audio::stopWinnerSound,
                    Audio::PlayClickSound, Audio::PlayDbClick, Audio::PlayEndLoadingSound,
                    Audio::PlayFillSquareDbSound, Audio::PlayBackGroundMainMenuMusic})
        op();
    Audio::StopBackGroundMainMenuMusic(true);
    host.Step(30);
    EXPECT_EQ(Audio::BackgroundMusic, nullptr);
    EXPECT_EQ(engine::Routines::count(), 0);
    engine::Engine::Reset();
}
