/*
 * Checks how the player's account data moves between AccountManager, the Prefs key-value store and
 * the copies held in SharedData. Tests write on one side and read on the other, which fixes the
 * key names and stored formats that existing profiles depend on. They also settle which side wins
 * when the cached and stored values differ. GoogleTest builds a new fixture, and with it a new
 * TempProfile, for each test, so a test starts from an empty store.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "engine/platform/Files.h"
#include "engine/platform/Prefs.h"
#include "game/state/AccountManager.h"
#include "game/state/SharedData.h"
#include "game/state/LocalizationManager.h"
#include "game/state/StartupGate.h"
#include "game/state/TempProfile.h"

using engine::Prefs;
using namespace tessaly;

namespace {

class AccountManagerTest : public ::testing::Test {
protected:
    TempProfile profile;
};

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

TEST_F(AccountManagerTest, FreshInstallReadsTheDefaults) {
    struct Case {
        const char* name;
        std::function<int()> read;
        int expected;
    };
    // Each row reads a key that was never written. Diamonds and PrizeCoefficientLevel are the ones
    // with a default other than 0. GetBestScore takes a list position, so it needs a lambda to fit
    // the argument-free read.
    const Case cases[] = {
        {"Diamonds", AccountManager::GetDiamonds, 5},
        {"Coins", AccountManager::GetCoins, 0},
        {"Xp", AccountManager::GetXp, 0},
        {"SumStars", AccountManager::GetSumStars, 0},
        {"SumCrowns", AccountManager::GetSumCrowns, 0},
        {"PrizeCoefficientLevel", AccountManager::GetPrizeCoefficientLevel, 1},
        {"CheckOpenDialogLevelUp", AccountManager::CheckOpenDialogLevelUp, 0},
        {"UserID", AccountManager::GetUserId, 0},
        {"BestScore0", [] { return AccountManager::GetBestScore(0); }, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(), c.expected) << c.name;
    EXPECT_EQ(AccountManager::GetLanguage(), "EN");
    EXPECT_EQ(AccountManager::GetCatalogList(), "");
    EXPECT_EQ(AccountManager::GetCatalogUnlock(), "");
    EXPECT_EQ(AccountManager::GetLastAssetsCheckTime(), "0");
    EXPECT_FALSE(AccountManager::GetBoolPrefs("canPlaySound"));
    EXPECT_FALSE(AccountManager::GetBoolPrefs("canPlayMusic"));
}

TEST_F(AccountManagerTest, EveryWriteReachesTheStoreAtOnce) {
    AccountManager::SetLanguage("FA");
    AccountManager::SetDiamonds(17);
    AccountManager::SetCoins(2500);
    AccountManager::SetXp(340);
    AccountManager::SetSumStars(12);
    AccountManager::SetSumCrowns(4);
    AccountManager::SetPrizeCoefficientLevel(3);
    AccountManager::SetOpenDialogLevelUp();
    AccountManager::SetUserId(42);
    AccountManager::SetGamerTag("guest_42");
    AccountManager::SetInstantLoginMode(true);
    AccountManager::SetCatalogList("[]");
    AccountManager::SetCatalogUnlock("{}");
    AccountManager::SetCanPlaySound(1);
    AccountManager::SetCanPlayMusic(0);

    // A second process would see the same values: reopen the store and read the keys directly.
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(profile.Path() / "prefs.sqlite"));
    struct Case {
        const char* key;
        int expected;
    };
    const Case ints[] = {{"Diamonds", 17}, {"Coins", 2500}, {"Xp", 340}, {"SumStars", 12}, {"SumCrowns", 4},
                         {"PrizeCoefficientLevel", 3}, {"CheckOpenDialogLevelUp", 1}, {"UserID", 42},
                         {"InstantLoginMode", 1}, {"canPlaySound", 1}, {"canPlayMusic", 0}};
    // The fallback of -99 separates a stored 0 from a missing key; with a fallback of 0,
    // canPlayMusic would pass even if its setter had written nothing.
    for (const auto& c : ints) EXPECT_EQ(Prefs::GetInt(c.key, -99), c.expected) << c.key;
    EXPECT_EQ(Prefs::GetString("Language"), "FA");
    EXPECT_EQ(Prefs::GetString("GamerTag"), "guest_42");
    // The catalog list is stored under assetsCatalog, which differs from the name of its setter.
    EXPECT_EQ(Prefs::GetString("assetsCatalog"), "[]");
    EXPECT_EQ(Prefs::GetString("CatalogUnlock"), "{}");
    // These two setters also update the copy in SharedData, so code reading it directly sees the
    // new user without a reload.
    EXPECT_EQ(SharedData::UserData::UserId, 42);
    EXPECT_EQ(SharedData::UserData::GamerTag, "guest_42");

    AccountManager::SetInstantLoginMode(false);
    EXPECT_EQ(Prefs::GetInt("InstantLoginMode", -99), 0);
}

TEST_F(AccountManagerTest, BoolPrefsAreTrueOnlyForExactlyOne) {
    struct Case {
        const char* name;
        int stored;
        bool expected;
    };
    // The stored int is compared with 1, not with zero, so 2 and -1 read as false, just as a
    // missing key does.
    const Case cases[] = {{"zero", 0, false}, {"one", 1, true}, {"two", 2, false}, {"minus one", -1, false}};
    for (const auto& c : cases) {
        Prefs::SetInt("canPlaySound", c.stored);
        EXPECT_EQ(AccountManager::GetBoolPrefs("canPlaySound"), c.expected) << c.name;
    }
    EXPECT_FALSE(AccountManager::GetBoolPrefs("neverStored"));
}

TEST_F(AccountManagerTest, BestScoresAreKeyedByListPosition) {
    // The score comes first and the list position second. Both are ints, so swapped arguments
    // would compile and store 3 under BestScore70.
    AccountManager::SetBestScore(70, 3);
    AccountManager::SetBestScore(9, 12);
    EXPECT_EQ(Prefs::GetInt("BestScore3", -1), 70);
    EXPECT_EQ(Prefs::GetInt("BestScore12", -1), 9);
    EXPECT_EQ(AccountManager::GetBestScore(3), 70);
    EXPECT_EQ(AccountManager::GetBestScore(12), 9);
    // The same song at another list position reads another key.
    EXPECT_EQ(AccountManager::GetBestScore(4), 0);
    // BestScore1 is a prefix of the stored BestScore12 but a key of its own, so it still reads 0.
    EXPECT_EQ(AccountManager::GetBestScore(1), 0);
}

TEST_F(AccountManagerTest, UserIdIsCachedOnceLoaded) {
    // This relies on SharedData holding no user id yet; a cached id would be returned in place of
    // the stored 7.
    Prefs::SetInt("UserID", 7);
    EXPECT_EQ(AccountManager::GetUserId(), 7);
    EXPECT_EQ(SharedData::UserData::UserId, 7);
    // The cache wins over the store once it holds an id.
    Prefs::SetInt("UserID", 8);
    EXPECT_EQ(AccountManager::GetUserId(), 7);
}

TEST_F(AccountManagerTest, LastAssetsCheckTimeKeepsTheValueCachedAtStartUp) {
    Prefs::SetString("LastAssetsCheckTime", "1700000000000");
    // Copies the stored time into SharedData. The getter answers from that copy while the setter
    // writes only to the store, so the new time becomes visible through the getter only after the
    // data is loaded again.
    SharedData::SetAppData();
    EXPECT_EQ(SharedData::UserData::LastAssetsCheckTime, "1700000000000");

    // The setter reads the clock itself, so the stored time can only be checked to lie between two
    // readings taken around the call.
    long long before = NowMs();
    AccountManager::SetLastAssetsCheckTime();
    long long after = NowMs();
    EXPECT_EQ(AccountManager::GetLastAssetsCheckTime(), "1700000000000");
    long long stored = std::stoll(Prefs::GetString("LastAssetsCheckTime"));
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, after);
}

TEST_F(AccountManagerTest, UnlockListIsStoredAsCompactJsonInInsertionOrder) {
    // A fresh install seeds the first song; the list then shows two songs and the first is bought.
    SharedData::UnlockList["Exo"] = true;
    SharedData::UnlockList["Zara Moon"] = false;
    SharedData::UnlockList["Arin"] = false;
    // Assigning to an existing name changes its value in place, so Zara Moon stays second instead
    // of moving behind Arin.
    SharedData::UnlockList["Zara Moon"] = true;
    AccountManager::SaveUnlockList();
    EXPECT_EQ(Prefs::GetString("CatalogUnlock"), R"({"Exo":true,"Zara Moon":true,"Arin":false})");

    // Saving an empty list must overwrite the old entry with an empty object; skipping the write
    // would bring the earlier unlocks back.
    SharedData::UnlockList.clear();
    AccountManager::SaveUnlockList();
    EXPECT_EQ(Prefs::GetString("CatalogUnlock"), "{}");
}

TEST_F(AccountManagerTest, UnlockListKeepsPersianNamesAsUtf8) {
    SharedData::UnlockList["Exo"] = true;
    SharedData::UnlockList["سامان"] = false;
    AccountManager::SaveUnlockList();
    EXPECT_EQ(Prefs::GetString("CatalogUnlock"), "{\"Exo\":true,\"سامان\":false}");
}

TEST_F(AccountManagerTest, LoggedInNeedsBothTheIdAndTheCredentialsFile) {
    // IsLoggedIn looks for the credentials file below this path, so it must point into the
    // temporary profile before the first case runs.
    SharedData::ApplicationPersistentDataPath = profile.Path().string();
    auto file = profile.Path() / "UserData" / "Catalog.TR";
    struct Case {
        const char* name;
        int userId;
        bool fileThere;
        bool expected;
    };
    const Case cases[] = {{"nothing", 0, false, false},
                          {"id without file", 42, false, false},
                          {"file without id", 0, true, false},
                          {"id and file", 42, true, true}};
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (c.fileThere) {
            // The content is deliberately no valid JSON: the login check needs the file to exist
            // and does not parse it.
            ASSERT_TRUE(engine::Files::WriteAll(file, "not even json"));
        }
        Prefs::SetInt("UserID", c.userId);
        // GetUserId prefers a cached id to the stored one. Without this reset, the 42 from "id
        // without file" could survive into "file without id" and make that case look logged in.
        SharedData::UserData::UserId = 0;
        EXPECT_EQ(AccountManager::IsLoggedIn(), c.expected) << c.name;
    }
}

TEST_F(AccountManagerTest, IntegerArraysUnderAnyKey) {
    // The fallback does not cover every failure. A missing key gives an empty list even though {9}
    // is offered; an empty string or "null" gives the fallback; broken JSON such as "[1," gives an
    // empty list again.
    EXPECT_EQ(AccountManager::GetStringArr("upgrades", {9}), std::vector<int>{});
    Prefs::SetString("upgrades", "");
    EXPECT_EQ(AccountManager::GetStringArr("upgrades", {9}), std::vector<int>{9});
    Prefs::SetString("upgrades", "null");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(AccountManager::GetStringArr("upgrades", {9, 8}), (std::vector<int>{9, 8}));
    AccountManager::SetStringArr("upgrades", {1, -2, 3});
    EXPECT_EQ(Prefs::GetString("upgrades"), "[1,-2,3]");
    EXPECT_EQ(AccountManager::GetStringArr("upgrades", {}), (std::vector<int>{1, -2, 3}));
    Prefs::SetString("upgrades", "[1,");
    EXPECT_EQ(AccountManager::GetStringArr("upgrades", {9}), std::vector<int>{});
}
