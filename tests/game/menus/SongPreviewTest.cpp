// The round icon of a song row plays ten seconds of the song's cached audio with the menu music
// lowered meanwhile; scripted taps on the headless host with the virtual audio device.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/audio/AudioSource.h"
#include "game/menus/MenuFixture.h"
#include "game/menus/SongPreview.h"
#include "game/shell/Palette.h"
#include "game/shell/Toast.h"
#include "engine/ui/RtlLabel.h"
#include "tools/Mp3.h"
#include "tools/Synth.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

std::string ToneMp3(double seconds, double hertz) {
    std::vector<float> pcm(static_cast<std::size_t>(seconds * songs::Synth::SAMPLE_RATE));
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * hertz * i / songs::Synth::SAMPLE_RATE));
    return songs::EncodeMp3(pcm);
}

class SongPreviewTest : public MenuFixture {
protected:
    void CacheAudio(const std::string& song, double seconds, double hertz) {
        const fs::path folder = Config::Directories::ASSETS().Path;
        fs::create_directories(folder);
        std::ofstream(folder / ("Music-" + song + ".mp3"), std::ios::binary) << ToneMp3(seconds, hertz);
    }
    // Opens the menu with songs 1 to 3 (1 and 2 on the phone, 3 not) and waits for the menu music
    // to have faded in.
    SongPreview* OpenWithMusic() {
        CacheAudio("1", 14, 440);
        CacheAudio("2", 14, 660);
        SharedResources::CURRENT_PAGE = "";   // entered afresh: the menu music starts
        Main* menu = Open(Songs(3, 1));
        if (!menu) return nullptr;
        engine::AudioSource* music = SharedResources::Audio::BackgroundMusic;
        EXPECT_NE(music, nullptr);
        // The menu music fades in on the real clock: frames are stepped slowly enough for it.
        bool full = false;
        for (int i = 0; i < 2000 && music && !full; ++i) {
            host.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            full = music->isPlaying() && music->volume() >= 1;
        }
        EXPECT_TRUE(full);
        return menu->songPreview();
    }
    static float MusicVolume() { return SharedResources::Audio::BackgroundMusic->volume(); }
    // The catalog entry shown at display position `index` (songs "1".."3" are entries 0..2).
    static int EntryAt(int index) { return Menu()->songOrder()[static_cast<size_t>(index)]; }
};

TEST_F(SongPreviewTest, TheIconPlaysTenSecondsWithTheMenuMusicLoweredThenRestored) {
    SongPreview* preview = OpenWithMusic();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(Row(0)->preview, nullptr);
    Click(Row(0)->preview);
    ASSERT_TRUE(host.StepUntil([&] { return preview->playing(); }, 300));
    EXPECT_EQ(preview->entry(), EntryAt(0));
    EXPECT_EQ(preview->source()->bus(), SharedResources::Audio::MUSIC_BUS);
    EXPECT_NEAR(MusicVolume(), SongPreview::DUCKED, 1e-6);
    EXPECT_EQ(Row(0)->itemImage->color, Palette::GOLD);

    // Playing on, the music held low, until the ten seconds are heard; then the music comes back.
    float heard = 0;
    ASSERT_TRUE(host.StepUntil([&] {
        if (preview->playing()) {
            heard = preview->source()->time();
            EXPECT_NEAR(MusicVolume(), SongPreview::DUCKED, 1e-6);
        }
        return !preview->playing();
    }, 60 * 12));
    EXPECT_GT(heard, 9.8f);
    EXPECT_LT(heard, 10.2f);   // the clip is 14 s long: it was the preview's end, not the song's
    EXPECT_EQ(preview->entry(), -1);
    EXPECT_FLOAT_EQ(MusicVolume(), 1.0f);
    EXPECT_FALSE(preview->source()->isPlaying());
    EXPECT_NE(Row(0)->itemImage->color, Palette::GOLD);
}

TEST_F(SongPreviewTest, ASecondTapStopsAndAnotherRowSwitches) {
    SongPreview* preview = OpenWithMusic();
    ASSERT_NE(preview, nullptr);
    Click(Row(0)->preview);
    ASSERT_TRUE(host.StepUntil([&] { return preview->playing(); }, 300));
    host.Step(60);
    Click(Row(0)->preview);
    EXPECT_FALSE(preview->playing());
    EXPECT_EQ(preview->entry(), -1);
    EXPECT_FLOAT_EQ(MusicVolume(), 1.0f);
    host.Step(30);
    EXPECT_FALSE(preview->source()->isPlaying());   // stays stopped

    Click(Row(0)->preview);
    ASSERT_TRUE(host.StepUntil([&] { return preview->playing(); }, 300));
    const auto first = preview->source()->clip();
    host.Step(120);
    Click(Row(1)->preview);
    EXPECT_EQ(preview->entry(), EntryAt(1));
    ASSERT_TRUE(host.StepUntil([&] { return preview->playing(); }, 300));
    EXPECT_NE(preview->source()->clip(), first);
    EXPECT_LT(preview->source()->time(), 1.0f);   // the new song from its start
    EXPECT_NEAR(MusicVolume(), SongPreview::DUCKED, 1e-6);
    EXPECT_EQ(Row(1)->itemImage->color, Palette::GOLD);
    EXPECT_NE(Row(0)->itemImage->color, Palette::GOLD);

}

TEST_F(SongPreviewTest, ASongNotOnThePhoneSaysSoAndPlaysNothing) {
    SongPreview* preview = OpenWithMusic();
    ASSERT_NE(preview, nullptr);
    Click(Row(2)->preview);
    host.Step();
    EXPECT_FALSE(preview->playing());
    EXPECT_EQ(preview->entry(), -1);
    EXPECT_FLOAT_EQ(MusicVolume(), 1.0f);
    ASSERT_TRUE(Toast::IsShowing());
    EXPECT_EQ(Toast::MessageLabel()->text(), "Play this song once to hear its preview");
    host.Step(60);
    EXPECT_FALSE(preview->source()->isPlaying());
}

} // namespace
} // namespace tessaly::test
