/*
 * Follows the player's data from the preference store into SharedData's static fields. A
 * TempProfile gives a test an empty store and data folder, values are stored if the case needs
 * them, and SetAppData then loads the fields and the language texts. The fields outlive a test,
 * because only the store and the folder are removed with the profile. The profile must therefore
 * exist before SetAppData or any Prefs call.
 */
#include <gtest/gtest.h>

#include "engine/platform/Prefs.h"
#include "game/state/AccountManager.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/StartupGate.h"
#include "game/state/TempProfile.h"

using engine::Prefs;
using namespace tessaly;

// Reads the fields as they stand before any SetAppData call in the process; loading would change
// some of them, such as Diamond from 0 to 5.
TEST(SharedDataTest, StartsWithTheDocumentedValues) {
    EXPECT_EQ(SharedData::COUNTRYCODE, "IR");
    EXPECT_EQ(SharedData::AppName, "Tessaly");
    EXPECT_EQ(SharedData::UserData::GamerTag, "...");
    EXPECT_EQ(SharedData::UserData::LastAssetsCheckTime, "0");
    EXPECT_EQ(SharedData::UserData::UserId, 0);
    EXPECT_TRUE(SharedData::ListCrownStars.empty());
    EXPECT_TRUE(SharedData::UnlockList.empty());
    EXPECT_TRUE(SharedData::MusicNoteEasy.empty());
    EXPECT_TRUE(SharedData::Country.empty());
    EXPECT_FALSE(SharedData::CanPlaySound);
    EXPECT_FALSE(SharedData::IsActivePauseMenu);
    EXPECT_EQ(SharedData::Diamond, 0);
    EXPECT_EQ(SharedData::PrizeCoefficient, 0);
}

TEST(SharedDataTest, SetAppDataLoadsAFreshInstall) {
    TempProfile profile;
    SharedData::SetAppData();
    EXPECT_EQ(SharedData::ApplicationPersistentDataPath, profile.Path().string());
    // With no language stored this is the market's default, so it relies on the market still being
    // one that defaults to EN.
    EXPECT_EQ(SharedData::UserData::Language, "EN");
    EXPECT_EQ(SharedData::Diamond, 5);
    EXPECT_EQ(SharedData::Coins, 0);
    EXPECT_EQ(SharedData::Xp, 0);
    EXPECT_EQ(SharedData::PrizeCoefficient, 1);
    EXPECT_EQ(SharedData::ListCrownStars, (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(LocalizationManager::GetIsReady());
    EXPECT_EQ(LocalizationManager::GetLocalizedValue("Ok"), "Ok");
    EXPECT_TRUE(StartupGate::completeLoadData);
}

TEST(SharedDataTest, SetAppDataLoadsAStoredProfile) {
    TempProfile profile;
    Prefs::SetString("Language", "FA");
    // A stored 0 must stay 0; only a missing entry gives the 5 diamonds of a fresh install.
    Prefs::SetInt("Diamonds", 0);
    Prefs::SetInt("Coins", 1250);
    Prefs::SetInt("Xp", 77);
    Prefs::SetInt("SumCrowns", 6);
    Prefs::SetInt("SumStars", 9);
    Prefs::SetInt("PrizeCoefficientLevel", 2);
    SharedData::SetAppData();
    EXPECT_EQ(SharedData::UserData::Language, "FA");
    EXPECT_EQ(SharedData::Diamond, 0);
    EXPECT_EQ(SharedData::Coins, 1250);
    EXPECT_EQ(SharedData::Xp, 77);
    EXPECT_EQ(SharedData::SumCrown, 6);
    EXPECT_EQ(SharedData::SumStars, 9);
    EXPECT_EQ(SharedData::PrizeCoefficient, 2);
    EXPECT_EQ(LocalizationManager::GetLocalizedValue("Ok"), "باشه");
    // Level is derived from Xp elsewhere, never stored.
    EXPECT_EQ(SharedData::Level, 0);
}

TEST(SharedDataTest, WriteThroughKeepsFieldAndStoreTogether) {
    TempProfile profile;
    SharedData::SetAppData();
    SharedData::Coins += 40;
    // Adding to the field alone does not reach the store; this call writes it.
    AccountManager::SetCoins(SharedData::Coins);
    // The fallback of -1 tells a missing entry from a stored value.
    EXPECT_EQ(Prefs::GetInt("Coins", -1), 40);
}

TEST(SharedDataTest, FirstLaunchLanguageFollowsTheMarket) {
    struct Case {
        const char* market;
        const char* language;
        const char* ok;
    };
    const Case cases[] = {{"GooglePlay", "EN", "Ok"}, {"AppStore", "EN", "Ok"}, {"CafeBazaar", "FA", "باشه"},
                          {"Myket", "FA", "باشه"},     {"IranApps", "FA", "باشه"}};
    for (const auto& c : cases) {
        // Made inside the loop so that each market starts with an empty store; the previous
        // profile is closed and deleted at the end of its turn, before the next one opens.
        TempProfile fresh;
        // Must come before SetAppData, which picks the language from the market in force at that
        // moment.
        Config::SetBuildConfiguration(c.market, 83);
        SharedData::SetAppData();
        EXPECT_EQ(SharedData::UserData::Language, c.language) << c.market;
        EXPECT_EQ(LocalizationManager::GetLocalizedValue("Ok"), c.ok) << c.market;
        // The choice is the market's default, not a stored one.
        EXPECT_FALSE(Prefs::HasKey("Language")) << c.market;
    }
}
