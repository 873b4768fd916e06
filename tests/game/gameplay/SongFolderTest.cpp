/*
 * Checks how a song folder on disk becomes a song in memory, and with which message a bad one is
 * refused. Each test writes song.json, audio and charts into a temporary folder, then calls
 * SongFolder::Read, which gives either a filled result or a false one with the reason in error.
 * The first fixture covers song names, texts and number ranges; the second covers which charts
 * must be present. Apply is the step that copies the title and artist into SharedData, whose
 * static values outlive a single Read.
 */
#include "game/gameplay/SongFolder.h"
#include "game/state/SharedData.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/platform/TempFolder.h"
#include "game/state/TempProfile.h"

namespace tessaly {
namespace {

// A song folder "song" inside a temporary folder, with the files a song needs; the temporary
// folder itself (the song folder's parent) holds files a bad name might reach for.
class SongFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        song = _root / "song";
        std::filesystem::create_directories(song);
        // This is a well-formed chart on purpose: a name that climbed to the parent folder would
        // find something readable here, not just a missing file.
        Write(_root.Path() / "outside-easy.txt", R"([{"time":1,"column":0},{"time":2,"column":1}])");
        Write(_root.Path() / "Music-outside.mp3", "not an mp3");
    }
    static void Write(const std::filesystem::path& file, const std::string& text) {
        // ASSERT_TRUE leaves only this function, so after a failed write the calling test is
        // marked failed but still runs on.
        ASSERT_TRUE(engine::Files::WriteAll(file, text)) << file;
    }
    // A folder for song `id` with its audio and charts.
    void SongFiles(const std::string& id) {
        Write(song / ("Music-" + id + ".mp3"), "mp3 bytes");
        Write(song / (id + "-easy.txt"), R"([{"time":100,"column":2},{"time":900,"column":0}])");
        Write(song / (id + "-hard.txt"), R"([{"time":100,"column":1},{"time":500,"column":3}])");
    }

    engine::testing::TempFolder _root;
    std::filesystem::path song;
};

TEST_F(SongFolderTest, ReadsTheFilesNamedAfterTheSong) {
    SongFiles("7");
    // The values sit on the edges of what is accepted: 1550.0 is written as a fraction but is
    // whole and reads as 1550, countB and timeArriveB are the two ends of the 32-bit range, and a
    // null speedB reads as 0.
    Write(song / "song.json", R"({"name":"7","metaData":{"timearrive":800,"COUNT":1,"speed":1550.0,
        "countB":2147483647,"timeArriveB":-2147483648,"speedB":null}})");
    std::string error;
    auto read = SongFolder::Read(song, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name, "7");
    EXPECT_EQ(read->mp3, song / "Music-7.mp3");
    EXPECT_NE(read->easyChart.find("\"time\":900"), std::string::npos);
    EXPECT_NE(read->hardChart.find("\"time\":500"), std::string::npos);
    EXPECT_EQ(read->timeArrive, 800);
    EXPECT_EQ(read->count, 1);
    EXPECT_EQ(read->speed, 1550);
    EXPECT_EQ(read->countB, 2147483647);
    EXPECT_EQ(read->timeArriveB, -2147483648);
    EXPECT_EQ(read->speedB, 0);
}

// A name that is not a song id never names a file: "../outside" would read the parent's
// outside-easy.txt.
TEST_F(SongFolderTest, ANameThatIsNotASongIdIsRefusedBeforeItNamesAFile) {
    SongFiles("7");
    // Besides paths, the list holds near misses of a valid id: zero, leading zeros, a sign, a
    // fraction, surrounding white space, ten digits where nine is the limit, and a digit seven
    // that is not ASCII.
    const std::vector<std::string> names = {"../outside", "..", "/etc/passwd", "7/../7", "0", "007", "-7", "+7",
                                            "7.0", " 7", "7\n", "1234567890", "", "٧", "7?x", "7%2F"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // dump() quotes and escapes the name, so "7\n" still gives valid JSON and the refusal
        // comes from the name rule, not from the parser.
        Write(song / "song.json", R"({"name":)" + nlohmann::json(name).dump() + R"(,"metaData":{"speed":1500}})");
        std::string error;
        EXPECT_FALSE(SongFolder::Read(song, error));
        EXPECT_NE(error.find("is not a positive decimal number of at most 9 digits"), std::string::npos) << error;
        // The message must stay on one line even when the refused name itself contains a line
        // break.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A JSON number 7 is refused for its type, with a different message, although the text "7"
    // would be a valid id.
    Write(song / "song.json", R"({"name":7})");
    std::string error;
    EXPECT_FALSE(SongFolder::Read(song, error));
    EXPECT_NE(error.find("\"name\" must be text"), std::string::npos) << error;
}

TEST_F(SongFolderTest, TheTitleAndTheArtistComeFromMetaDataAndReachTheSharedState) {
    SongFiles("7");
    // Two members are called "name": the outer one is the id that picks the files, the one inside
    // metaData is the artist.
    Write(song / "song.json", R"({"name":"7","metaData":{"name":"Lumen Drift","title":"First Light","speed":1500}})");
    std::string error;
    auto read = SongFolder::Read(song, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->title, "First Light");
    EXPECT_EQ(read->artist, "Lumen Drift");
    read->Apply();
    EXPECT_EQ(SharedData::SongTitle, "First Light");
    EXPECT_EQ(SharedData::SongArtist, "Lumen Drift");
    // Members at the top level: "name" is the song's id there, so there is no artist.
    Write(song / "song.json", R"({"name":"7","speed":1500})");
    read = SongFolder::Read(song, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->artist, "");
    EXPECT_EQ(read->title, "");
    read->Apply();
    EXPECT_EQ(SharedData::SongTitle, "");   // nothing left from the song before
    // The outer name stays valid here, so each refusal can only come from the wrongly typed member
    // inside metaData.
    for (const char* bad : {R"({"title":5})", R"({"name":["x"]})"}) {
        SCOPED_TRACE(bad);
        Write(song / "song.json", std::string(R"({"name":"7","metaData":)") + bad + "}");
        EXPECT_FALSE(SongFolder::Read(song, error));
        EXPECT_NE(error.find("must be text"), std::string::npos) << error;
    }
}

TEST_F(SongFolderTest, NumbersOutOf32BitsMakeTheEntryUnreadable) {
    SongFiles("3");
    // 18446744073709551616 is 2^64, which the JSON library can hold only as a floating-point
    // number; one less still fits an unsigned 64-bit integer and would turn into -1 if simply cast
    // to a signed one. 2147483648 and -2147483649 each lie one step outside the 32-bit range.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"count", "1e300"},       {"count", "18446744073709551616"}, {"speed", "18446744073709551615"},
        {"timearrive", "2147483648"}, {"countB", "-2147483649"},     {"speedB", "1.5"},
        {"timeArriveB", "\"800\""}, {"count", "true"},               {"speed", "[1]"},
    };
    for (const auto& [member, value] : cases) {
        SCOPED_TRACE(member + "=" + value);
        // The value goes in unquoted, so its JSON type is the one under test: count with 1e300
        // gives {"count":1e300}, while "800" carries its own quotes and arrives as text.
        Write(song / "song.json", R"({"name":"3","metaData":{")" + member + "\":" + value + "}}");
        std::string error;
        EXPECT_FALSE(SongFolder::Read(song, error));
        EXPECT_NE(error.find("\"" + member + "\" must be a whole number from -2147483648 to 2147483647"),
                  std::string::npos)
            << error;
    }
}

} // namespace
// Which charts a song folder must hold: the easy one always, the hard one when song.json gives it
// hard-chart values.
namespace fs = std::filesystem;

namespace {

const std::string kChart = R"([{"time":1000,"column":0},{"time":1500,"column":1},{"time":2000,"column":2}])";
// countB, timeArriveB and speedB are the hard-chart values; their presence is what makes
// 7-hard.txt required.
const std::string kWithHardValues =
    R"({"name":"7","metaData":{"timearrive":800,"count":2,"speed":1500,"countB":2,"timeArriveB":800,"speedB":1300}})";
const std::string kEasyOnly = R"({"name":"7","metaData":{"timearrive":800,"count":2,"speed":1500}})";

class SongFolderChartsTest : public ::testing::Test {
protected:
    // A song folder with song.json, an MP3 (not decoded here) and the charts asked for.
    fs::path Song(const std::string& songJson, bool easy, bool hard) {
        const fs::path dir = profile.Path() / "song";
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return a path.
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

TEST_F(SongFolderChartsTest, AMissingHardChartIsNamedAsAMissingFile) {
    const fs::path dir = Song(kWithHardValues, true, false);
    std::string error;
    EXPECT_FALSE(SongFolder::Read(dir, error));
    // The whole message is compared, so both the file name built from the id and the folder path
    // are part of what Read promises.
    EXPECT_EQ(error, "the hard chart file 7-hard.txt is missing from " + dir.string());
}

TEST_F(SongFolderChartsTest, ASongWithoutHardChartValuesNeedsNoHardChart) {
    std::string error;
    auto song = SongFolder::Read(Song(kEasyOnly, true, false), error);
    ASSERT_TRUE(song) << error;
    EXPECT_FALSE(song->HasHardChart());
    // The chart comes back as the file's exact text, not parsed or reformatted.
    EXPECT_EQ(song->easyChart, kChart);
    EXPECT_TRUE(song->hardChart.empty());
}

TEST_F(SongFolderChartsTest, BothChartsAreRead) {
    std::string error;
    auto song = SongFolder::Read(Song(kWithHardValues, true, true), error);
    ASSERT_TRUE(song) << error;
    EXPECT_TRUE(song->HasHardChart());
    EXPECT_EQ(song->hardChart, kChart);
    EXPECT_EQ(song->countB, 2);
    EXPECT_EQ(song->mp3.filename(), "Music-7.mp3");
}

// The hard chart is present here and does not stand in for the easy one.
TEST_F(SongFolderChartsTest, AMissingEasyChartIsRefused) {
    const fs::path dir = Song(kWithHardValues, false, true);
    std::string error;
    EXPECT_FALSE(SongFolder::Read(dir, error));
    EXPECT_EQ(error, "no easy chart in " + dir.string());
}

} // namespace tessaly
