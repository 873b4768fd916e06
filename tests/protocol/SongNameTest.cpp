#include "protocol/SongName.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

TEST(SongName, OnlyPositiveDecimalNumbersOfNineDigits) {
    for (const char* good : {"1", "9", "10", "123456789", "999999999"}) EXPECT_TRUE(IsSongName(good)) << good;
    for (const char* bad : {"", "0", "01", "1234567890", "1a", "a1", "1 ", "1.5", "-1", "../1", "1/2", "\\1"})
        EXPECT_FALSE(IsSongName(bad)) << bad;
    EXPECT_EQ(SongNameProblem("12"), "");
    EXPECT_EQ(SongNameProblem("a\"b\x01"),
              "the song name \"a\\x22b\\x01\" is not a positive decimal number of at most 9 digits");
    EXPECT_NE(SongNameProblem(std::string(500, '9')).find("\"" + std::string(40, '9') + "...\""), std::string::npos);
}

} // namespace
} // namespace tessaly
