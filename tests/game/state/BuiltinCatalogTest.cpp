/*
 * Checks the song list that SharedData holds as JSON text against a fixed table of expected rows.
 * The text is read in two ways: JsonHelper turns it into Asset objects for the typed values, and a
 * plain JSON parse gives access to the chart text. Songs are matched to rows by position, so their
 * order matters as well as their values.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/net/Asset.h"
#include "game/net/JsonHelper.h"
#include "game/state/SharedData.h"

using namespace tessaly;

// The catalog a first start shows: five demo songs with the unlock and timing values below, each
// carrying its easy chart as text (read by nobody, but kept in the stored copy).
TEST(BuiltinCatalogTest, HoldsTheFiveDemoSongsWithTheirValuesAndCharts) {
    struct Row {
        const char* name;
        int currency, valueCurrency, timearrive, count, speed;
        bool unlock;
        size_t chartNotes;
    };
    const Row rows[] = {
        {"1", 1, 0, 800, 667, 1550, true, 668},  {"2", 3, 10, 800, 524, 1500, false, 526},
        {"3", 2, 200, 800, 139, 1450, false, 140}, {"4", 3, 30, 20, 606, 1700, false, 607},
        {"5", 4, 0, 2700, 497, 1400, false, 498},
    };
    auto assets = JsonHelper::GetList<Asset>(SharedData::FirstCatalogListMusic);
    ASSERT_TRUE(assets.has_value());
    // Must hold before the loop, which uses the table's index on both the asset list and the raw
    // array.
    ASSERT_EQ(assets->size(), std::size(rows));
    auto raw = nlohmann::json::parse(SharedData::FirstCatalogListMusic);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        const Asset& a = (*assets)[i];
        EXPECT_EQ(a.name, std::optional<std::string>(r.name));
        EXPECT_EQ(a.type, std::optional<std::string>("Music"));
        EXPECT_EQ(a.format, std::optional<std::string>("mp3"));
        const MetaData& m = a.metaData.value();
        EXPECT_EQ(m.currency, r.currency);
        EXPECT_EQ(m.valueCurrency, r.valueCurrency);
        EXPECT_EQ(m.timearrive, r.timearrive);
        EXPECT_EQ(m.count, r.count);
        EXPECT_EQ(m.speed, r.speed);
        EXPECT_EQ(m.UnLock, r.unlock);
        EXPECT_EQ(m.countB, 0);
        EXPECT_EQ(m.timeArriveB, 0);
        EXPECT_EQ(m.speedB, 0);
        // The notes value is a string that itself holds JSON, hence the second parse. Its element
        // count differs from the count field: song 1 has 668 against 667, song 2 has 526 against
        // 524.
        auto chart = nlohmann::json::parse(raw[i]["metaData"]["notes"].get<std::string>());
        EXPECT_EQ(chart.size(), r.chartNotes);
    }
}
