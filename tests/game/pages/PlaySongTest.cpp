// `tessaly --play-song N`: the song comes as a player's copy gets it: the catalog refresh from
// the reference server, the song's values from its catalog entry, and the preparation screen.
#include <gtest/gtest.h>

#include "game/content/ContentFixture.h"
#include "game/pages/PlaySong.h"
#include "engine/core/Application.h"

using namespace tessaly;
using namespace tessaly::test;

namespace {

class PlaySongTest : public ContentFixture {
protected:
    void TearDown() override {
        PlaySong::End();
        ContentFixture::TearDown();
    }
    bool Run(const char* song, bool autoplay) {
        PlaySong::Options o;
        o.playSong = song;
        o.autoplay = autoplay;
        return PlaySong::Begin(o, true);
    }
};

} // namespace

// Song 6 is only in the server's catalog: the refresh brings it, the screen downloads its files
// and autoplay presses the start button.
TEST_F(PlaySongTest, ASongOnlyTheServerHoldsIsPreparedAndStarted) {
    const std::string audio6 = ToneMp3(0.8, 523);
    WriteServerSong(content, "6", audio6, 0, 3, SONG_SIX_META);
    StartServer();
    ASSERT_TRUE(Run("6", true));
    ASSERT_TRUE(StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_PLAYGROUND_GAME; }));
    EXPECT_EQ(SharedData::MusicNameWithoutSuffix, "6");
    EXPECT_EQ(SharedData::MusicName, "Music-6.mp3");
    EXPECT_EQ(SharedData::NumberIndex, 1);   // the server's catalog is songs 1 and 6
    EXPECT_EQ(SharedData::TimeToArrive, 700);
    EXPECT_EQ(SharedData::Delay, 1400);
    EXPECT_EQ(SharedData::CountButtonEasyLevel, 2);
    EXPECT_EQ(SharedData::TimeToArriveB, 650);
    EXPECT_EQ(SharedData::DelayB, 1300);
    EXPECT_EQ(SharedData::CountButtonHardLevel, 2);
    EXPECT_EQ(SharedData::MusicNoteEasy, Chart(0));
    EXPECT_EQ(SharedData::MusicNoteHard, Chart(3));
    EXPECT_EQ(ReadFile(profile.Path() / "Assets/Music-6.mp3"), audio6);
}

TEST_F(PlaySongTest, ASongTheCatalogDoesNotHoldEndsTheRun) {
    StartServer();
    ASSERT_TRUE(Run("7", false));
    ASSERT_TRUE(StepUntil([] { return engine::Application::quitRequested(); }));
    EXPECT_NE(engine::SceneManager::ActiveSceneName(), Config::PAGE_WAITING_SCENE);
}

TEST(PlaySongOptionTest, TakesOnlyAPlainSongId) {
    const std::pair<const char*, bool> cases[] = {{"6", false}, {"../x", true}, {"0", true}, {"12345678901", true}};
    for (const auto& [value, bad] : cases) {
        const char* argv[] = {"tessaly", "--play-song", value};
        PlaySong::Options o;
        int i = 1;
        bool wasBad = false;
        EXPECT_TRUE(PlaySong::ParseOption(3, const_cast<char**>(argv), i, o, wasBad));
        EXPECT_EQ(wasBad, bad) << value;
        EXPECT_EQ(o.playSong, bad ? "" : value);
    }
}
