#include <gtest/gtest.h>

#include <string>

#include "game/net/ChartReader.h"

using tessaly::ChartReader;

TEST(ChartReader, ReadsTheShippedFormInArrayOrder) {
    auto chart = ChartReader::Read(R"([{"time":1925,"elapsed":0,"column":3},{"time":1148,"elapsed":2624,"column":0}])");
    ASSERT_TRUE(chart.ok()) << chart.error;
    ASSERT_EQ(chart.entries.size(), 2u);
    EXPECT_EQ(chart.entries[0].time, 1925);   // never sorted
    EXPECT_EQ(chart.entries[0].column, 3);
    EXPECT_EQ(chart.entries[1].time, 1148);
    EXPECT_EQ(chart.entries[1].elapsed, 2624);
    EXPECT_FALSE(chart.entries[1].LastTile);
}

TEST(ChartReader, MatchesKeysWhateverTheirCaseAndSkipsUnknownOnes) {
    auto chart = ChartReader::Read(R"([{"Time":500,"lasttile":true,"COLUMN":2,"velocity":9,"note":"C4"},{"time":700}])");
    ASSERT_TRUE(chart.ok()) << chart.error;
    ASSERT_EQ(chart.entries.size(), 2u);
    EXPECT_EQ(chart.entries[0].time, 500);
    EXPECT_TRUE(chart.entries[0].LastTile);
    EXPECT_EQ(chart.entries[0].column, 2);
    EXPECT_EQ(chart.entries[0].elapsed, 0);
    // Missing keys read as an ordinary note in lane 0.
    EXPECT_EQ(chart.entries[1].elapsed, 0);
    EXPECT_EQ(chart.entries[1].column, 0);
    EXPECT_FALSE(chart.entries[1].LastTile);
}

TEST(ChartReader, ReportsTextThatCannotBePlayed) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty text", ""},
        {"blank text", "  \n"},
        {"no entries", "[]"},
        {"not JSON", "[{\"time\":1148,"},
        {"an object, not an array", R"({"time":1148})"},
        {"an entry of the wrong kind", R"([{"time":1148},7])"},
        {"a time that is text", R"([{"time":"soon","column":1}])"},
        {"a lane out of the integer's range", R"([{"time":1,"column":99999999999}])"},
    };
    for (const auto& c : cases) {
        auto chart = ChartReader::Read(c.text);
        EXPECT_FALSE(chart.ok()) << c.name;
        EXPECT_TRUE(chart.entries.empty()) << c.name;
    }
}
