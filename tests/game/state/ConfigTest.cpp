/*
 * Pins down the build settings that depend on the market, the fixed constants and the data
 * folders. The market settings are process-wide: SetBuildConfiguration replaces them and the
 * getters read them back. No test here restores what it changed, so the check of the defaults
 * relies on running before the others or in a process of its own. The folder checks depend on
 * SharedData's data path instead of the market.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/state/SharedData.h"
#include "game/state/Config.h"

using namespace tessaly;

TEST(ConfigTest, DefaultBuildIsGooglePlay83) {
    EXPECT_EQ(Config::MARKET_NAME(), "GooglePlay");
    EXPECT_EQ(Config::APP_VERSION(), 83);
    EXPECT_EQ(Config::DEFAULT_LANGUAGE_CODE(), "EN");
    EXPECT_EQ(Config::APPLICATION_ID(), "com.quorvane.tessaly");
    EXPECT_EQ(Config::FRAGMENT_CURRENT, "");
}

TEST(ConfigTest, EachMarketSetsItsLanguageAndLinks) {
    struct Case {
        const char* market;
        const char* language;
        // Empty for AppStore: every string ends with the empty string, so for that row only the
        // non-empty check constrains the page inside the loop.
        const char* linkEnd;   // how the market page prefix ends
        bool tessalyId;
    };
    const Case cases[] = {
        {"GooglePlay", "EN", "?id=", true}, {"CafeBazaar", "FA", "?id=", true}, {"Myket", "FA", "?id=", true},
        {"IranApps", "FA", "app/", true},   {"AppStore", "EN", "", false},
    };
    for (const auto& c : cases) {
        Config::SetBuildConfiguration(c.market, 91);
        EXPECT_EQ(Config::MARKET_NAME(), c.market);
        EXPECT_EQ(Config::APP_VERSION(), 91) << c.market;
        EXPECT_EQ(Config::DEFAULT_LANGUAGE_CODE(), c.language) << c.market;
        const std::string& page = Config::MARKET_INTENT_URI_PAGE();
        EXPECT_FALSE(page.empty()) << c.market;
        EXPECT_TRUE(page.ends_with(c.linkEnd)) << c.market << ": " << page;
        if (c.tessalyId) {
            EXPECT_EQ(Config::APPLICATION_ID(), "com.quorvane.tessaly") << c.market;
        } else {
            EXPECT_NE(Config::APPLICATION_ID(), "com.quorvane.tessaly") << c.market;
        }
    }
    // AppStore is the last row, so its settings are still in force after the loop and this looks
    // at its page.
    EXPECT_TRUE(Config::MARKET_INTENT_URI_PAGE().starts_with("https://"));
}

TEST(ConfigTest, UnknownMarketSetsTheBuildNumberAndThrows) {
    // Starts from a known market and build number, so that what the failing call changed can be
    // told from what it left alone.
    Config::SetBuildConfiguration("Myket", 83);
    try {
        Config::SetBuildConfiguration("SomeStore", 90);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Undefined build config");
    }
    // The number is stored even though the call throws, while the market stays as it was: 83
    // becomes 90, but Myket remains.
    EXPECT_EQ(Config::APP_VERSION(), 90);
    EXPECT_EQ(Config::MARKET_NAME(), "Myket");
}

// Page names and codes are compared exactly, but the server and content addresses only by their
// ending or for not being empty, so a host can change without touching this test.
TEST(ConfigTest, ConstantsAndHosts) {
    EXPECT_EQ(Config::PAGE_SPALSH_SCREEN, "SplashScreen");
    EXPECT_EQ(Config::PAGE_MAIN_MENU, "MainMenu");
    EXPECT_EQ(Config::PAGE_WAITING_SCENE, "WaitingScene");
    EXPECT_EQ(Config::PAGE_PLAYGROUND_GAME, "GameScene");
    EXPECT_EQ(Config::PAGE_RESULT_PAGE, "ResultPage");
    EXPECT_EQ(Config::PAGE_TEST_SCENE, "TestScene");
    EXPECT_EQ(Config::SERVER_PORT, 2345);
    EXPECT_EQ(Config::RESPONSE_OK, 100);
    EXPECT_EQ(Config::RESPONSE_NOK, -100);
    EXPECT_EQ(Config::USER_DATA_FILE_NAME, "Catalog.TR");
    EXPECT_EQ(Config::FIRST_MUSIC_NAME, "Exo");
    EXPECT_EQ(Config::PRODUCT_CATEGORY_VIDEO_AD, "video_ad");
    EXPECT_EQ(Config::IRAN, "IR");
    EXPECT_TRUE(std::string(Config::SERVER_LINK).ends_with("v1/"));
    EXPECT_FALSE(std::string(Config::SERVER_ADDRESS).empty());
    EXPECT_TRUE(std::string(Config::CONTENT_LINK).ends_with("/"));
}

TEST(ConfigTest, DirectoriesFollowTheDataFolder) {
    SharedData::ApplicationPersistentDataPath = "/data/a";
    EXPECT_EQ(Config::Directories::NOTES().Path, "/data/a/UserData/");
    EXPECT_EQ(Config::Directories::ASSETS().Path, "/data/a/Assets/");
    // Moving the data path after the first calls shows that the folders are worked out anew from
    // its current value; a result kept from the first call would still start with /data/a.
    SharedData::ApplicationPersistentDataPath = "/data/b";
    EXPECT_EQ(Config::Directories::NOTES().Path, "/data/b/UserData/");
    EXPECT_EQ(Config::Directories::ASSETS().Path, "/data/b/Assets/");
}
