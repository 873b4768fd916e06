/*
 * Checks the text, number, byte, file and time helpers of Utilities, often by running a table of
 * inputs through one function and naming the failing row. Some tests touch process-wide state: the
 * loaded language, the global C++ locale and the log listener. The locale is restored after each
 * row, since later tests expect the plain number format. The file test builds on files it wrote
 * earlier, so its checks depend on their order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <locale>
#include <string>

#include "engine/platform/Log.h"
#include "game/state/LocalizationManager.h"
#include "game/state/TempProfile.h"
#include "game/shell/Utilities.h"

using namespace tessaly;

TEST(UtilitiesTest, FulfillFillsPlaceholdersInOrder) {
    LocalizationManager::LoadLocalizedText("EN");
    EXPECT_EQ(Utilities::Fulfill(LocalizationManager::GetLocalizedValue("PURCHASE_CONFIRM"), "25"),
              "Do you want to purchase this item for 25 Gems?");
    LocalizationManager::LoadLocalizedText("FA");
    EXPECT_EQ(Utilities::Fulfill(LocalizationManager::GetLocalizedValue("PURCHASE_CONFIRM"), "25"),
              "آیا میخوای این محصول را با  25  یاقوت معاوضه کنی؟");
    struct Case {
        const char* message;
        std::vector<std::string> values;
        const char* expected;
    };
    // The number after $ is an index into the values, so placeholders may repeat or come in any
    // order. An index with no value stays as written: "$0 $1" with only "a" gives "a $1".
    const Case cases[] = {
        {"no placeholder", {"x"}, "no placeholder"},
        {"$0 and $0", {"a"}, "a and a"},
        {"$1 then $0", {"a", "b"}, "b then a"},
        {"$0 $1", {"a"}, "a $1"},
        {"", {"a"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utilities::Fulfill(c.message, c.values), c.expected) << c.message;
}

TEST(UtilitiesTest, SummarizeTheNumber) {
    struct Case {
        long long number;
        const char* expected;
    };
    // Positive numbers are cut, not rounded, to three significant digits: 999999 becomes 999000
    // and prints as 999K, not 1M. Billions stay in M, so 1999999999 is cut to 1990000000 and
    // prints as 1990M. Negative numbers are grouped but not shortened.
    const Case cases[] = {
        {123456789, "123M"}, {12345678, "12.3M"}, {1234567, "1.23M"}, {123456, "123K"}, {12345, "12.3K"},
        {1234, "1.23K"},     {999, "999"},        {1000, "1K"},        {999999, "999K"}, {-5, "-5"},
        {0, "0"},            {1000000, "1M"},     {100000000, "100M"}, {99999, "99.9K"}, {1999999999, "1990M"},
        {-123456, "-123,456"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utilities::SummarizeTheNumber(c.number), c.expected) << c.number;
}

namespace {
// A culture that groups with "." and writes decimals with ",", and one with the Arabic separators
// (U+066C, U+066B), installed as the process's locale for one test.
struct Punctuation : std::numpunct<wchar_t> {
    Punctuation(wchar_t group, wchar_t decimal) : _group(group), _decimal(decimal) {}
    wchar_t do_thousands_sep() const override { return _group; }
    wchar_t do_decimal_point() const override { return _decimal; }
    std::string do_grouping() const override { return "\3"; }
    wchar_t _group, _decimal;
};
// Changes the global locale for the lifetime of the object. std::locale::global returns the locale
// it replaces, so one initializer installs the new one and keeps the old one for the destructor.
// The locale owns the facet and deletes it, so there must be no delete here.
class WithLocale {
public:
    WithLocale(wchar_t group, wchar_t decimal)
        : _before(std::locale::global(std::locale(std::locale::classic(), new Punctuation(group, decimal)))) {}
    ~WithLocale() { std::locale::global(_before); }

private:
    std::locale _before;
};
} // namespace

TEST(UtilitiesTest, SeparatorsComeFromTheProcesssLocale) {
    struct Case {
        const char* name;
        wchar_t group, decimal;
        const char *formatted, *millions, *thousands, *small;
    };
    const Case cases[] = {
        {"comma groups, point decimals", L',', L'.', "1,234,567", "1.23M", "12.3K", "-123,456"},
        {"point groups, comma decimals", L'.', L',', "1.234.567", "1,23M", "12,3K", "-123.456"},
        {"Arabic separators", L'\u066C', L'\u066B', "1\u066C234\u066C567", "1\u066B23M", "12\u066B3K",
         "-123\u066C456"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop body so that each row's locale is undone before the next one is
        // installed.
        WithLocale culture(c.group, c.decimal);
        EXPECT_EQ(Utilities::getFormattedNumber(1234567), c.formatted) << c.name;
        EXPECT_EQ(Utilities::SummarizeTheNumber(1234567), c.millions) << c.name;
        EXPECT_EQ(Utilities::SummarizeTheNumber(12345), c.thousands) << c.name;
        EXPECT_EQ(Utilities::SummarizeTheNumber(-123456), c.small) << c.name;
        EXPECT_EQ(Utilities::SummarizeTheNumber(123456), "123K") << c.name;
    }
    // Back in the "C" locale the game runs in: "," and ".".
    EXPECT_EQ(Utilities::getFormattedNumber(1234567), "1,234,567");
    EXPECT_EQ(Utilities::SummarizeTheNumber(12345), "12.3K");
}

TEST(UtilitiesTest, MaxThreeSignificantDigits) {
    struct Case {
        long long x, expected;
    };
    // Digits after the third become zero, and negative inputs come back unchanged. The last row
    // guards precision: as a double, 999999999999999999 rounds to 10^18, so a detour through
    // double would miss the expected value.
    const Case cases[] = {{123456, 123000}, {99999, 99900}, {999, 999}, {1000, 1000}, {1999, 1990},
                          {0, 0},           {-5, -5},       {-123456, -123456},
                          {999999999999999999LL, 999000000000000000LL}};
    for (const auto& c : cases) EXPECT_EQ(Utilities::MaxThreeSignificantDigits(c.x), c.expected) << c.x;
}

TEST(UtilitiesTest, SummarizeTheText) {
    struct Case {
        const char* text;
        int length;
        const char* expected;
    };
    // A text is shortened once its character count reaches length, so "Northern" is cut at 8 but
    // kept at 10. The cut keeps seven characters whatever length says, and a text with fewer, such
    // as "Short", stays whole. Characters are counted, not bytes: the Persian row keeps six
    // letters and a space.
    const Case cases[] = {
        {"Northern", 10, "Northern"},         {"Northern", 8, "Norther..."}, {"Northern Steps", 12, "Norther..."},
        {"Northern Steps", 3, "Norther..."},  {"Short", 3, "Short"},         {"Seven!!", 7, "Seven!!..."},
        {"آهنگ شمالی", 5, "آهنگ شم..."},
    };
    for (const auto& c : cases) EXPECT_EQ(Utilities::SummarizeTheText(c.text, c.length), c.expected) << c.text;
}

TEST(UtilitiesTest, FormattedAndParsedNumbers) {
    EXPECT_EQ(Utilities::getFormattedNumber(0), "0");
    EXPECT_EQ(Utilities::getFormattedNumber(1234567), "1,234,567");
    EXPECT_EQ(Utilities::getFormattedNumber(-1000), "-1,000");
    // The smallest int has no positive counterpart, so negating it as an int before formatting
    // would overflow.
    EXPECT_EQ(Utilities::getFormattedNumber(-2147483647 - 1), "-2,147,483,648");
    struct Case {
        const char* text;
        int expected;
    };
    // Outer spaces and a plus sign are accepted. Text that is not wholly a number, or lies outside
    // the int range, gives 0, so a caller cannot tell failure from a real zero.
    const Case cases[] = {{"42", 42}, {" -17 ", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"12x", 0},
                          {"2147483648", 0}, {"-2147483648", -2147483647 - 1}, {"-", 0}};
    for (const auto& c : cases) EXPECT_EQ(Utilities::Numbers::ParseNumber(c.text), c.expected) << c.text;
    // Only a non-digit makes the answer false, so empty text passes, Persian digits count as
    // digits and a minus sign fails.
    EXPECT_TRUE(Utilities::IsNumeric(""));
    EXPECT_TRUE(Utilities::IsNumeric("0123"));
    EXPECT_TRUE(Utilities::IsNumeric("۱۲۵۰"));
    EXPECT_FALSE(Utilities::IsNumeric("12a"));
    EXPECT_FALSE(Utilities::IsNumeric("-1"));
}

TEST(UtilitiesTest, ConvertByteToFloatReadsBigEndian) {
    // Two groups of four and one byte over: as IEEE 754 singles, 3F800000 is 1.0 and C0000000 is
    // -2.0, while the lone AA yields no float.
    Bytes bytes = {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0xAA};
    auto floats = Utilities::ConvertByteToFloat(bytes);
    ASSERT_EQ(floats.size(), 2u);
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[1], -2.0f);
    // The caller's groups are left reversed on this (little-endian) machine; the tail is untouched.
    EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0xAA}));
}

TEST(UtilitiesTest, FilesAndDigests) {
    TempProfile profile;
    std::string dir = profile.Path().string() + "/Assets/";
    std::string logged;
    // The lambda holds logged by reference, so the listener has to be removed before the string
    // goes out of scope.
    engine::Log::SetListener([&](engine::LogLevel, std::string_view line) { logged += std::string(line) + "\n"; });

    EXPECT_FALSE(Utilities::IsFileExist(std::nullopt));
    EXPECT_FALSE(Utilities::IsFileExist(dir + "Music-1.mp3"));
    EXPECT_EQ(Utilities::ReadFileBytes(dir + "Music-1.mp3"), std::nullopt);
    EXPECT_EQ(logged, "");   // a missing file is not an error

    Bytes abc = {'a', 'b', 'c'};
    ASSERT_TRUE(Utilities::WriteFileBytes(dir, "Music-1.mp3", abc));
    EXPECT_TRUE(Utilities::IsFileExist(dir + "Music-1.mp3"));
    EXPECT_EQ(Utilities::ReadFileBytes(dir + "Music-1.mp3"), abc);
    ASSERT_TRUE(Utilities::WriteFileBytes(profile.Path().string(), "UserData", "/1-easy.txt", Bytes{'x'}));
    EXPECT_EQ(Utilities::ReadFileBytes(profile.Path().string() + "/UserData/1-easy.txt"), Bytes{'x'});

    // RFC 1321: MD5("abc") = 900150983cd24fb0d6963f7d28e17f72
    Bytes expected = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                      0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    // The explicit optional selects the overload that hashes bytes; a string is taken as a path,
    // and that file's content is hashed.
    EXPECT_EQ(Utilities::GetMd5Hash(std::optional<Bytes>(abc)), expected);
    EXPECT_EQ(Utilities::GetMd5Hash(dir + "Music-1.mp3"), expected);
    // Has to be checked before the next call, whose missing file puts a line into logged.
    EXPECT_EQ(logged, "");
    EXPECT_EQ(Utilities::GetMd5Hash(dir + "Music-2.mp3"), std::nullopt);
    EXPECT_NE(logged, "");   // a digest of nothing is logged
    engine::Log::SetListener(nullptr);

    // A folder that cannot be made (a file is in the way) gives false.
    EXPECT_FALSE(Utilities::WriteFileBytes(dir + "Music-1.mp3/", "x", abc));
}

TEST(UtilitiesTest, TimeAndPlatform) {
    using namespace std::chrono;
    // 2024-03-17 13:45:30.250 UTC
    sys_days day = year{2024} / March / 17;
    auto t = time_point_cast<milliseconds>(day + hours{13} + minutes{45} + seconds{30} + milliseconds{250});
    // Only the day of the month and the time of day count, with the 17th taken as 17 full days:
    // 1518330250 ms. Year and month add nothing, so the result is no Unix timestamp and drops back
    // when a new month begins.
    EXPECT_EQ(Utilities::GetTimeInMillis(t), 250 + 1000LL * 30 + 60000LL * 45 + 3600000LL * 13 + 86400000LL * 17);
    EXPECT_FALSE(Utilities::sleep(1));
    EXPECT_EQ(Utilities::GetKeyboardSize(), 0);
}
