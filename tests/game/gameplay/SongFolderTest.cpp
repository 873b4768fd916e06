#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/Files.h"
#include "game/gameplay/SongFolder.h"
#include "game/state/TempProfile.h"

using namespace tessaly;
namespace fs = std::filesystem;

namespace {

const std::string kChart = R"([{"time":1000,"column":0},{"time":1500,"column":1},{"time":2000,"column":2}])";
const std::string kWithHardValues =
    R"({"name":"7","metaData":{"timearrive":800,"count":2,"speed":1500,"countB":2,"timeArriveB":800,"speedB":1300}})";
const std::string kEasyOnly = R"({"name":"7","metaData":{"timearrive":800,"count":2,"speed":1500}})";

class SongFolderTest : public ::testing::Test {
protected:
    // A song folder with song.json, an MP3 (not decoded here) and the charts asked for.
    fs::path Song(const std::string& songJson, bool easy, bool hard) {
        const fs::path dir = profile.Path() / "song";
        EXPECT_TRUE(engine::Files::WriteAll(dir / "song.json", songJson));
        EXPECT_TRUE(engine::Files::WriteAll(dir / "Music-7.mp3", "ID3"));
        if (easy) {
            EXPECT_TRUE(engine::Files::WriteAll(dir / "7-easy.txt", kChart));
        }
        if (hard) {
            EXPECT_TRUE(engine::Files::WriteAll(dir / "7-hard.txt", kChart));
        }
        return dir;
    }
    TempProfile profile;
};

} // namespace

TEST_F(SongFolderTest, AMissingHardChartIsNamedAsAMissingFile) {
    const fs::path dir = Song(kWithHardValues, true, false);
    std::string error;
    EXPECT_FALSE(SongFolder::Read(dir, error));
    EXPECT_EQ(error, "the hard chart file 7-hard.txt is missing from " + dir.string());
}

TEST_F(SongFolderTest, ASongWithoutHardChartValuesNeedsNoHardChart) {
    std::string error;
    auto song = SongFolder::Read(Song(kEasyOnly, true, false), error);
    ASSERT_TRUE(song) << error;
    EXPECT_FALSE(song->HasHardChart());
    EXPECT_EQ(song->easyChart, kChart);
    EXPECT_TRUE(song->hardChart.empty());
}

TEST_F(SongFolderTest, BothChartsAreRead) {
    std::string error;
    auto song = SongFolder::Read(Song(kWithHardValues, true, true), error);
    ASSERT_TRUE(song) << error;
    EXPECT_TRUE(song->HasHardChart());
    EXPECT_EQ(song->hardChart, kChart);
    EXPECT_EQ(song->countB, 2);
    EXPECT_EQ(song->mp3.filename(), "Music-7.mp3");
}

TEST_F(SongFolderTest, AMissingEasyChartIsRefused) {
    const fs::path dir = Song(kWithHardValues, false, true);
    std::string error;
    EXPECT_FALSE(SongFolder::Read(dir, error));
    EXPECT_EQ(error, "no easy chart in " + dir.string());
}
