// The demo songs: chart counts and timing values, charts that follow what is heard, the MP3's
// alignment, the files on disk and the built-in catalog.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "tools/Charts.h"
#include "tools/Composer.h"
#include "tools/Mp3.h"
#include "tools/SongPlan.h"
#include "tools/SongWriter.h"
#include "tools/Synth.h"

namespace tessaly::songs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A song's two charts, named, with the travel time each is played at.
struct NamedChart {
    const char* name;
    const std::vector<ChartEntry>& entries;
    int travel;
};
std::array<NamedChart, 2> ChartsOf(const SongPlan& plan, const MadeSong& song) {
    return {{{"easy", song.easy, plan.speed}, {"hard", song.hard, plan.speedB}}};
}

struct CatalogRow {
    const char* id;
    int entries;      // easy chart entries
    int count;        // the catalog's `count` (song 2's is two below its chart)
    int hardEntries;  // hard chart entries (the catalog's `countB` is one less)
    int currency;
    int valueCurrency;
    int timearrive;
    int speed;
    bool unlock;
};
// The game's built-in catalog values.
const CatalogRow ROWS[] = {
    {"1", 668, 667, 716, 1, 0, 800, 1550, true},  {"2", 526, 524, 611, 3, 10, 800, 1500, false},
    {"3", 140, 139, 208, 2, 200, 800, 1450, false}, {"4", 607, 606, 644, 3, 30, 20, 1700, false},
    {"5", 498, 497, 591, 4, 0, 2700, 1400, false},
};
// The shortest gap between two notes of any demo chart: an eighth note at 138 bpm, tapped in
// turns by two fingers.
constexpr std::int64_t MIN_GAP_MS = 217;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Songs, EasyChartsHaveTheCatalogCountsAndBothChartsTheirTimingValues) {
    for (const CatalogRow& row : ROWS) {
        SCOPED_TRACE(row.id);
        const SongPlan* plan = FindPlan(row.id);
        ASSERT_NE(plan, nullptr);
        MadeSong song = MakeSong(*plan);
        EXPECT_EQ(static_cast<int>(song.easy.size()), row.entries);
        EXPECT_GT(song.hard.size(), song.easy.size());
        json meta = json::parse(SongJson(song))["metaData"];
        EXPECT_EQ(meta["count"], row.count);
        EXPECT_EQ(static_cast<int>(song.hard.size()), row.hardEntries);
        EXPECT_EQ(meta["countB"], row.hardEntries - 1);
        EXPECT_EQ(meta["timearrive"], row.timearrive);
        EXPECT_EQ(meta["speed"], row.speed);
        EXPECT_EQ(meta["currency"], row.currency);
        EXPECT_EQ(meta.value("valueCurrency", 0), row.valueCurrency);
        EXPECT_EQ(meta.value("UnLock", false), row.unlock);
        EXPECT_GT(meta["speedB"].get<int>(), 0);
        EXPECT_GT(meta["timeArriveB"].get<int>(), 0);
    }
}

TEST(Songs, ChartsAscendInTimeUseFourLanesAndHoldOnlyLongNotes) {
    for (const SongPlan& plan : Plans()) {
        MadeSong song = MakeSong(plan);
        for (const NamedChart& chart : ChartsOf(plan, song)) {
            SCOPED_TRACE(plan.id + " " + chart.name);
            int held = 0;
            std::array<int, 4> perLane{};
            for (std::size_t i = 0; i < chart.entries.size(); ++i) {
                const ChartEntry& e = chart.entries[i];
                if (i) {
                    ASSERT_GT(e.time, chart.entries[i - 1].time) << "entry " << i;
                }
                ASSERT_GE(e.column, 0);
                ASSERT_LE(e.column, 3);
                ++perLane[e.column];
                if (e.elapsed) {
                    ++held;
                    EXPECT_GT(e.elapsed, chart.travel);
                    // A held note ends before the next note starts.
                    if (i + 1 < chart.entries.size()) {
                        EXPECT_LE(e.time + e.elapsed, chart.entries[i + 1].time);
                    }
                }
            }
            EXPECT_GT(held, 0);
            for (int lane : perLane) EXPECT_GT(lane, 0);
            EXPECT_GT(chart.entries.front().time, 1000) << "the first tile needs time to fall";
            // The chart text reads back to the same entries.
            json text = json::parse(ChartText(chart.entries));
            ASSERT_EQ(text.size(), chart.entries.size());
            EXPECT_EQ(text[0]["time"], chart.entries[0].time);
            EXPECT_EQ(text.back()["column"], chart.entries.back().column);
        }
    }
}

// A song ends soon after its last note, so the board is never empty for long between the charts
// or at the end.
TEST(Songs, EverySongEndsSoonAfterItsLastNote) {
    for (const SongPlan& plan : Plans()) {
        SCOPED_TRACE(plan.id);
        const Score score = Compose(plan);
        const Note& last = score.melody.back();
        const std::int64_t lastEnd = last.time + last.duration;
        EXPECT_LE(score.lengthMs - lastEnd, 2000);
        EXPECT_GE(score.lengthMs, lastEnd);
    }
}

// A demo song plays once for each chart, two to three minutes each time, and keeps its catalog
// counts, its held notes and notes no closer than a player can tap.
TEST(Songs, DemoSongsLastTwoToThreeMinutesAndKeepTheirCountsHeldNotesAndPace) {
    for (const CatalogRow& row : ROWS) {
        const SongPlan& plan = *FindPlan(row.id);
        MadeSong song = MakeSong(plan);
        struct Chart {
            const char* name;
            const std::vector<ChartEntry>& entries;
            int entriesInCatalog;
            int travel;
        };
        for (const Chart& chart : {Chart{"easy", song.easy, row.entries, plan.speed},
                                   Chart{"hard", song.hard, row.hardEntries, plan.speedB}}) {
            SCOPED_TRACE(plan.id + " " + chart.name);
            EXPECT_GE(song.score.lengthMs, 120000);
            EXPECT_LE(song.score.lengthMs, 180000);
            EXPECT_EQ(static_cast<int>(chart.entries.size()), chart.entriesInCatalog);
            int held = 0;
            std::int64_t minGap = std::numeric_limits<std::int64_t>::max();
            for (std::size_t i = 0; i < chart.entries.size(); ++i) {
                if (chart.entries[i].elapsed > chart.travel) ++held;
                if (i) minGap = std::min(minGap, chart.entries[i].time - chart.entries[i - 1].time);
            }
            // At least one note in a hundred is a held note (the fewest any demo chart had when
            // the songs were longer).
            EXPECT_GE(held * 100, static_cast<int>(chart.entries.size())) << held << " held notes";
            EXPECT_GE(minGap, MIN_GAP_MS);
        }
    }
}

// On the board a tile falls 1.25 play heights in its travel time; a standard tile is a quarter of
// the play height, a held note's tile 1.25 x elapsed / travel - 1 play heights. Two tiles of one
// lane overlap when the second spawns before the first has moved its own length.
TEST(Songs, NoTwoTilesOfALaneOverlap) {
    for (const SongPlan& plan : Plans()) {
        MadeSong song = MakeSong(plan);
        for (const NamedChart& chart : ChartsOf(plan, song)) {
            SCOPED_TRACE(plan.id + " " + chart.name);
            const double speed = 1.25 / chart.travel;   // play heights a ms
            std::array<double, 4> clearAt{};              // when the lane's last tile has moved its length
            std::array<bool, 4> used{};
            int overlaps = 0;
            for (const ChartEntry& e : chart.entries) {
                const double height = e.elapsed > 0 ? 1.25 * e.elapsed / chart.travel - 1 : 0.25;
                if (used[e.column] && e.time < clearAt[e.column]) ++overlaps;
                used[e.column] = true;
                clearAt[e.column] = e.time + height / speed;
            }
            EXPECT_EQ(overlaps, 0);
        }
    }
}

// RMS of the samples in [fromMs, toMs) of `pcm`.
double Rms(const std::vector<float>& pcm, double fromMs, double toMs) {
    long long a = std::max(0LL, Synth::SampleAt(static_cast<long long>(fromMs)));
    long long b = std::min(static_cast<long long>(pcm.size()), Synth::SampleAt(static_cast<long long>(toMs)));
    double sum = 0;
    for (long long i = a; i < b; ++i) sum += double(pcm[i]) * pcm[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

TEST(Songs, EveryChartEntryLandsOnAMelodyOnset) {
    // A song of each form: "1" runs eighth notes at the shortest gap of any chart.
    for (const char* id : {"1", "3", SHORT_SONG}) {
        const SongPlan& plan = *FindPlan(id);
        MadeSong song = MakeSong(plan);
        std::vector<float> melody = Synth::Render(song.score, Synth::MELODY, false);
        for (const auto* chart : {&song.easy, &song.hard}) {
            for (const ChartEntry& e : *chart) {
                SCOPED_TRACE(std::string(id) + " note at " + std::to_string(e.time));
                // Silent just before the entry's time, sounding right after it.
                EXPECT_LT(Rms(melody, e.time - 4.0, e.time), 0.002);
                EXPECT_GT(Rms(melody, e.time + 3.0, e.time + 25.0), 0.05);
            }
        }
        // The hard chart holds every melody onset; the easy chart a part of them.
        EXPECT_EQ(song.hard.size(), song.score.melody.size());
    }
}

// Decodes an MP3 the way the game does (libmpg123, gapless) to mono floats.
std::vector<float> Decode(const std::string& mp3, long& rate) {
    std::vector<float> pcm;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, Synth::SAMPLE_RATE, MPG123_MONO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(mh);
    mpg123_feed(mh, reinterpret_cast<const unsigned char*>(mp3.data()), mp3.size());
    int channels = 0, encoding = 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        const float* f = reinterpret_cast<const float*>(buffer.data());
        pcm.insert(pcm.end(), f, f + done / sizeof(float));
        if (r == MPG123_NEW_FORMAT) {
            mpg123_getformat(mh, &rate, &channels, &encoding);
            continue;
        }
        if (r != MPG123_OK) break;
    }
    mpg123_delete(mh);
    return pcm;
}

TEST(Songs, TheMp3StartsOnTheSampleTheChartsCountFrom) {
    MadeSong song = MakeSong(*FindPlan(SHORT_SONG));
    std::vector<float> pcm = Synth::Render(song.score);
    std::string mp3 = EncodeMp3(pcm);
    ASSERT_GT(mp3.size(), 100000u);
    long rate = 0;
    std::vector<float> decoded = Decode(mp3, rate);
    EXPECT_EQ(rate, Synth::SAMPLE_RATE);
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(pcm.size()), 1152.0);
    // The decoded audio lines up with the synthesized one: the best match is at no shift at all.
    const long from = 5 * Synth::SAMPLE_RATE, count = 3 * Synth::SAMPLE_RATE;
    ASSERT_GT(static_cast<long>(decoded.size()), from + count + 2000);
    long bestLag = 0;
    double best = -1e30;
    for (long lag = -1500; lag <= 1500; ++lag) {
        double sum = 0;
        for (long i = from; i < from + count; i += 3) sum += double(pcm[i]) * decoded[i + lag];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_LE(std::abs(bestLag), 44) << "the audio is shifted by " << bestLag << " samples";
}

TEST(Songs, SameSongEveryTime) {
    const SongPlan& plan = *FindPlan("2");
    EXPECT_EQ(ChartText(MakeSong(plan).hard), ChartText(MakeSong(plan).hard));
    EXPECT_EQ(Synth::Render(MakeSong(*FindPlan(SHORT_SONG)).score), Synth::Render(MakeSong(*FindPlan(SHORT_SONG)).score));
}

TEST(Songs, WritesTheContentFolderAndTheSongFolder) {
    fs::path out = fs::temp_directory_path() / ("tessaly-songs-test-" + std::to_string(::getpid()));
    fs::remove_all(out);
    std::string error;
    const SongPlan& plan = *FindPlan(SHORT_SONG);
    ASSERT_TRUE(WriteSong(out, plan, error)) << error;
    const std::string id = plan.id;
    std::string mp3 = ReadFile(out / "tessaly/sound" / ("Music-" + id + ".mp3"));
    std::string easy = ReadFile(out / "tessaly/notes" / (id + "-easy.txt"));
    std::string hard = ReadFile(out / "tessaly/notes" / (id + "-hard.txt"));
    EXPECT_EQ(mp3.substr(0, 3) == "ID3" || (static_cast<unsigned char>(mp3[0]) == 0xff), true);
    EXPECT_EQ(ReadFile(out / "songs" / id / ("Music-" + id + ".mp3")), mp3);
    EXPECT_EQ(ReadFile(out / "songs" / id / (id + "-easy.txt")), easy);
    EXPECT_EQ(ReadFile(out / "songs" / id / (id + "-hard.txt")), hard);
    json entry = json::parse(ReadFile(out / "songs" / id / "song.json"));
    EXPECT_EQ(entry["name"], id);
    EXPECT_EQ(entry["type"], "Music");
    EXPECT_EQ(entry["metaData"]["count"], json::parse(easy).size() - 1);
    EXPECT_EQ(entry["metaData"]["countB"], json::parse(hard).size() - 1);
    for (const auto& e : fs::recursive_directory_iterator(out))
        EXPECT_NE(e.path().extension(), ".part") << "a temporary file was left: " << e.path();
    fs::remove_all(out);
}

TEST(Songs, BuiltinCatalogHoldsTheFiveSongsWithTheirEasyCharts) {
    json catalog = json::parse(BuiltinCatalog());
    ASSERT_EQ(catalog.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const CatalogRow& row = ROWS[i];
        const json& entry = catalog[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(entry["name"], row.id);
        EXPECT_EQ(entry["type"], "Music");
        EXPECT_EQ(entry["permission"], "*");
        EXPECT_EQ(entry["format"], "mp3");
        const json& meta = entry["metaData"];
        EXPECT_EQ(meta["count"], row.count);
        EXPECT_EQ(meta["timearrive"], row.timearrive);
        EXPECT_EQ(meta["speed"], row.speed);
        EXPECT_EQ(meta["currency"], row.currency);
        EXPECT_EQ(meta.contains("valueCurrency"), row.valueCurrency != 0);
        EXPECT_EQ(meta.contains("UnLock"), row.unlock);
        EXPECT_FALSE(meta.contains("countB") || meta.contains("speedB") || meta.contains("timeArriveB"));
        json notes = json::parse(meta["notes"].get<std::string>());
        EXPECT_EQ(static_cast<int>(notes.size()), row.entries);
        EXPECT_EQ(meta["notes"], ChartText(MakeSong(*FindPlan(row.id)).easy));
        EXPECT_NE(meta["name"], "Exo");   // the name the game seeds its unlock list with
    }
}

} // namespace
} // namespace tessaly::songs
