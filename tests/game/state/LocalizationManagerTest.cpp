#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/state/LocalizationManager.h"

using namespace tessaly;
using LM = LocalizationManager;

namespace {
// Persian digits U+06F0..U+06F9 in UTF-8.
const std::string FA0 = "۰", FA1 = "۱", FA2 = "۲", FA5 = "۵", FA7 = "۷";
} // namespace

TEST(LocalizationManagerTest, BeforeAnyLoadEverythingIsMissing) {
    EXPECT_FALSE(LM::GetIsReady());
    EXPECT_EQ(LM::GetLocalizedValue("Ok"), "...");
    EXPECT_EQ(LM::GetLocalizedFloadValue("Ok"), ".");
    EXPECT_EQ(LM::GetLocalizedNumber(12), "......");
    EXPECT_EQ(LM::GetLocalizedFont(), "");
    EXPECT_EQ(LM::GetLocalizedFontNumber(), "");
}

TEST(LocalizationManagerTest, NumbersInBothLanguages) {
    struct Case {
        const char* language;
        std::string n1250, minus7, signedMinus7, signed12, signed0, float25, float10, text1250;
    };
    const Case cases[] = {
        {"EN", "1250", "...7", "-7", "+12", "0", "2.5", "10", "1250"},
        {"FA", FA1 + FA2 + FA5 + FA0, "..." + FA7, "-" + FA7, "+" + FA1 + FA2, FA0, FA2 + "." + FA5, FA1 + FA0,
         FA1 + FA2 + FA5 + FA0},
    };
    for (const auto& c : cases) {
        LM::LoadLocalizedText(c.language);
        EXPECT_EQ(LM::GetLocalizedNumber(1250), c.n1250) << c.language;
        // The minus sign has no entry in the integer form.
        EXPECT_EQ(LM::GetLocalizedNumber(-7), c.minus7) << c.language;
        EXPECT_EQ(LM::GetLocalizedSignedNumber(-7), c.signedMinus7) << c.language;
        EXPECT_EQ(LM::GetLocalizedSignedNumber(12), c.signed12) << c.language;
        EXPECT_EQ(LM::GetLocalizedSignedNumber(0), c.signed0) << c.language;
        EXPECT_EQ(LM::GetLocalizedNumber(2.5f), c.float25) << c.language;
        EXPECT_EQ(LM::GetLocalizedNumber(10.0f), c.float10) << c.language;
        EXPECT_EQ(LM::GetLocalizedNumber(std::string("1250")), c.text1250) << c.language;
    }
}

// Floats read as plain digits however large or small, never with an exponent.
TEST(LocalizationManagerTest, FloatsAreWrittenWithoutAnExponent) {
    struct Case {
        float number;
        const char* english;
    };
    const Case cases[] = {
        {100000.0f, "100000"},   {1e7f, "10000000"},         {123456792.0f, "123456792"},
        {0.1f, "0.1"},           {0.0001f, "0.0001"},        {1e-7f, "0.0000001"},
        {-250000.0f, ".250000"}, {16777216.0f, "16777216"},  {3.5e-5f, "0.000035"},
    };
    LM::LoadLocalizedText("EN");
    for (const auto& c : cases) EXPECT_EQ(LM::GetLocalizedNumber(c.number), c.english) << c.english;
    // The largest float and the smallest one still fit, digit for digit.
    EXPECT_EQ(LM::GetLocalizedNumber(3.4028235e38f), "340282346638528859811704183484516925440");
    EXPECT_EQ(LM::GetLocalizedNumber(1e-45f), "0." + std::string(44, '0') + "1");
    LM::LoadLocalizedText("FA");
    EXPECT_EQ(LM::GetLocalizedNumber(100000.0f), FA1 + FA0 + FA0 + FA0 + FA0 + FA0);
}

TEST(LocalizationManagerTest, PersianDigitsAreTheExtendedArabicIndicOnes) {
    LM::LoadLocalizedText("FA");
    for (int d = 0; d < 10; ++d) {
        std::u32string expected(1, static_cast<char32_t>(0x06F0 + d));
        std::string utf8 = {static_cast<char>(0xDB), static_cast<char>(0xB0 + d)};
        EXPECT_EQ(LM::GetLocalizedValue(std::to_string(d)), utf8) << d;
    }
    EXPECT_EQ(LM::GetLocalizedSignedNumber(-2147483647 - 1), "-" + LM::GetLocalizedNumber(std::string("2147483648")));
}

TEST(LocalizationManagerTest, MissingKeysAndCharacters) {
    LM::LoadLocalizedText("EN");
    EXPECT_EQ(LM::GetLocalizedValue("NoSuchKey"), "...");
    EXPECT_EQ(LM::GetLocalizedFloadValue("NoSuchKey"), ".");
    EXPECT_EQ(LM::GetLocalizedNumber(std::string("1,5")), "1...5");
    EXPECT_EQ(LM::GetLocalizedNumber(-1.5f), ".1.5");
}

TEST(LocalizationManagerTest, TextsAndFontsPerLanguage) {
    LM::LoadLocalizedText("EN");
    EXPECT_EQ(LM::GetLocalizedValue("Quit"), "Do You Want to Leave The Game?");
    EXPECT_EQ(LM::GetLocalizedValue("PURCHASE_CONFIRM"), "Do you want to purchase this item for $0 Gems?");
    EXPECT_EQ(LM::GetLocalizedValue("DownlaodMusic"), "Downloading Music ...");
    EXPECT_EQ(LM::GetLocalizedValue("FA"), "FA");
    EXPECT_EQ(LM::GetLocalizedValue("hintHeaderScore"), "");
    EXPECT_EQ(LM::GetLocalizedFont(), "Font/berlin_sans_fb_demi_bold");
    EXPECT_EQ(LM::GetLocalizedFontNumber(), "Font/berlin_sans_fb_demi_bold");

    LM::LoadLocalizedText("FA");
    EXPECT_EQ(LM::GetLocalizedValue("Quit"), "آیا میخوای از بازی خارج بشی؟");
    EXPECT_EQ(LM::GetLocalizedValue("PURCHASE_CONFIRM"), "آیا میخوای این محصول را با  $0  یاقوت معاوضه کنی؟");
    EXPECT_EQ(LM::GetLocalizedValue("NoConnectionPleaseTryAgain"), "نت قطعه… دوباره امتحان کن.");
    EXPECT_EQ(LM::GetLocalizedValue("FA"), "فارسی");
    EXPECT_EQ(LM::GetLocalizedValue("EN"), "انگلیسی");
    EXPECT_EQ(LM::GetLocalizedFont(), "Font/binama");
    EXPECT_EQ(LM::GetLocalizedFontNumber(), "Font/B Homa_0");

    // An unsupported code empties the table and keeps the fonts.
    LM::LoadLocalizedText("DE");
    EXPECT_TRUE(LM::GetIsReady());
    EXPECT_EQ(LM::GetLocalizedValue("Quit"), "...");
    EXPECT_EQ(LM::GetLocalizedValue("0"), "...");
    EXPECT_EQ(LM::GetLocalizedFont(), "Font/binama");
    EXPECT_EQ(LM::GetLocalizedFontNumber(), "Font/B Homa_0");
}

// English reads left to right wherever it is shown, so its texts are written in reading order;
// Persian is written with Persian letters (ی ک), not the Arabic look-alikes (ي ك).
TEST(LocalizationManagerTest, EnglishTextsReadAsWrittenAndPersianUsesPersianLetters) {
    LM::LoadLocalizedText("EN");
    const std::pair<const char*, const char*> english[] = {
        {"PleaseWait", "Please Wait ..."},
        {"FindARythm", "Hint: Find the rhythm!"},
        {"DownlaodMusic", "Downloading Music ..."},
        {"GettingInformation", "Receiving information ..."},
    };
    for (const auto& [key, text] : english) EXPECT_EQ(LM::GetLocalizedValue(key), text) << key;
    for (const auto& e : LM::Texts()) {
        const std::string text = e.english;
        EXPECT_FALSE(text.starts_with("...") || text.starts_with("!")) << e.key << ": \"" << text << '"';
    }
    LM::LoadLocalizedText("FA");
    EXPECT_EQ(LM::GetLocalizedValue("ChangeLanguage"), "آیا میخوای زبان رو عوض کنی؟");
    EXPECT_EQ(LM::GetLocalizedValue("FindARythm"), "راهنمایی : ریتم رو پیدا کن");
    for (const auto& e : LM::Texts()) {
        const std::string text = e.persian;
        for (const char* arabic : {"\u064A", "\u0643"})
            EXPECT_EQ(text.find(arabic), std::string::npos) << e.key << ": " << text;
    }
}

TEST(LocalizationManagerTest, EveryKeyHasBothTextsOnce) {
    std::set<std::string> keys;
    for (const auto& e : LM::Texts()) {
        EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
        if (std::string(e.key) != "hintHeaderScore") {
            EXPECT_STRNE(e.english, "") << e.key;
            EXPECT_STRNE(e.persian, "") << e.key;
        }
    }
    for (const char* key : {"YOUR_TURN", "textAboutUs", "AdsNotSeeCompelete", "Esfand", "buyCups", "PleaseWait"})
        EXPECT_TRUE(keys.count(key)) << key;
}

TEST(LocalizationManagerTest, KeyConstantsNameTheirTexts) {
    EXPECT_EQ(LM::Keys::DownloadMusic, "DownlaodMusic");
    EXPECT_EQ(LM::Keys::YourEmail, "EnterYourEmail");
    EXPECT_EQ(LM::Keys::YourPhoneNumber, "EnterYourPhoneNumber");
    EXPECT_EQ(LM::Keys::Continue, "ContinueThe");
    EXPECT_EQ(LM::Keys::UnBlockUser, "UnBlock");
    EXPECT_EQ(LM::Keys::EULA, "eula");
    EXPECT_EQ(LM::Keys::noFriends, "NoFriends");
    EXPECT_EQ(LM::Keys::Second, "second");
    EXPECT_EQ(LM::Keys::Minute, "minute");
    EXPECT_EQ(LM::Keys::PleaseWait, "PleaseWait");
    EXPECT_EQ(LM::Keys::ContinueTheGame, "ContinueTheGame");
}

TEST(LocalizationManagerTest, LoadLocalizedNumbersReplacesTheDigits) {
    LM::LoadLocalizedText("EN");
    LM::LoadLocalizedNumbers({"o", "i"});
    EXPECT_EQ(LM::GetLocalizedNumber(1012), "ioi2");
}
