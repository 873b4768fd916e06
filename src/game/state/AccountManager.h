#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

// The player's profile in the engine's preference store, one read and one write per key. Every
// write goes to the store at once; there is no separate save step. Main thread only.
class AccountManager {
public:
    // Runs `change` and commits the writes it makes at once, in one transaction, when it returns:
    // all of them on the disk, or none (logged). False when they were not saved.
    static bool SaveTogether(const std::function<void()>& change);

    static std::string GetLanguage();   // "Language", default Config::DEFAULT_LANGUAGE_CODE()
    static void SetLanguage(const std::string& language);
    static int GetDiamonds();           // "Diamonds", default 5
    static void SetDiamonds(int diamonds);
    static int GetCoins();              // "Coins", default 0
    static void SetCoins(int coins);
    static int GetXp();
    static void SetXp(int xp);
    static int GetSumStars();
    static void SetSumStars(int value);
    static int GetSumCrowns();
    static void SetSumCrowns(int value);
    static int GetPrizeCoefficientLevel();   // default 1
    static void SetPrizeCoefficientLevel(int value);
    static void SetOpenDialogLevelUp();      // writes 1
    static int CheckOpenDialogLevelUp();

    // "BestScore" directly followed by the index in decimal digits.
    // "FirstRunHintSeen": 1 once the first song's hint was dismissed; absent reads false.
    static bool GetFirstRunHintSeen();
    static void SetFirstRunHintSeen();
    // What the song list remembers of song `index` beside its best score: the stars and crowns
    // of that best run ("BestStars<i>", "BestCrowns<i>"), and once the song was prepared, its
    // length in whole seconds ("SongSeconds<i>") and its easy chart's notes a second in tenths
    // ("SongDensity<i>"). Absent reads 0: not known yet.
    static int GetBestStars(int index);
    static int GetBestCrowns(int index);
    static void SetBestRun(int index, int stars, int crowns);
    static int GetSongSeconds(int index);
    static int GetSongDensity(int index);
    static void SetSongShape(int index, int seconds, int densityTenths);
    static int GetBestScore(int index);
    static void SetBestScore(int score, int index);

    // Loads "UserID" into SharedData::UserData::UserId while that is 0.
    static int GetUserId();
    static void SetUserId(int userId);
    // "UserID" as stored, without the cache.
    static int GetStoredUserId();
    static void SetGamerTag(const std::string& gamerTag);
    static void SetInstantLoginMode(bool enabled);
    // A stored player id and the credentials file <data>/UserData/Catalog.TR present.
    static bool IsLoggedIn();

    static std::string GetCatalogList();   // "assetsCatalog"
    static void SetCatalogList(const std::string& assetsCatalog);
    static std::string GetCatalogUnlock();   // "CatalogUnlock"
    static void SetCatalogUnlock(const std::string& assetsCatalog);
    // SharedData::UnlockList as compact JSON, members in insertion order.
    static void SaveUnlockList();

    // Loads "LastAssetsCheckTime" into SharedData::UserData::LastAssetsCheckTime while that is "0".
    static std::string GetLastAssetsCheckTime();
    // Stores the current time in Unix milliseconds; the cached value stays as it was.
    static void SetLastAssetsCheckTime();

    // True when the key's integer value is exactly 1.
    static bool GetBoolPrefs(const std::string& key);
    static void SetCanPlaySound(int value);
    static void SetCanPlayMusic(int value);

    // An integer array stored as JSON text under any key. A missing key reads as an empty array;
    // a stored empty text or "null" reads `defaultValue`; unreadable text reads as empty.
    static std::vector<int> GetStringArr(const std::string& key, const std::vector<int>& defaultValue);
    static void SetStringArr(const std::string& key, const std::vector<int>& upgradeData);
};

} // namespace tessaly
