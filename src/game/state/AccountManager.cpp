#include "game/state/AccountManager.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "game/net/Crypto.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"

using engine::Prefs;

namespace tessaly {

bool AccountManager::SaveTogether(const std::function<void()>& change) { return Prefs::WriteTogether(change); }

std::string AccountManager::GetLanguage() { return Prefs::GetString("Language", Config::DEFAULT_LANGUAGE_CODE()); }
void AccountManager::SetLanguage(const std::string& language) { Prefs::SetString("Language", language); }

int AccountManager::GetDiamonds() { return Prefs::GetInt("Diamonds", 5); }
void AccountManager::SetDiamonds(int diamonds) { Prefs::SetInt("Diamonds", diamonds); }

int AccountManager::GetCoins() { return Prefs::GetInt("Coins", 0); }
void AccountManager::SetCoins(int coins) { Prefs::SetInt("Coins", coins); }

int AccountManager::GetXp() { return Prefs::GetInt("Xp", 0); }
void AccountManager::SetXp(int xp) { Prefs::SetInt("Xp", xp); }

int AccountManager::GetSumStars() { return Prefs::GetInt("SumStars", 0); }
void AccountManager::SetSumStars(int value) { Prefs::SetInt("SumStars", value); }

int AccountManager::GetSumCrowns() { return Prefs::GetInt("SumCrowns", 0); }
void AccountManager::SetSumCrowns(int value) { Prefs::SetInt("SumCrowns", value); }

int AccountManager::GetPrizeCoefficientLevel() { return Prefs::GetInt("PrizeCoefficientLevel", 1); }
void AccountManager::SetPrizeCoefficientLevel(int value) { Prefs::SetInt("PrizeCoefficientLevel", value); }

void AccountManager::SetOpenDialogLevelUp() { Prefs::SetInt("CheckOpenDialogLevelUp", 1); }
int AccountManager::CheckOpenDialogLevelUp() { return Prefs::GetInt("CheckOpenDialogLevelUp", 0); }

bool AccountManager::GetFirstRunHintSeen() { return Prefs::GetInt("FirstRunHintSeen", 0) == 1; }
void AccountManager::SetFirstRunHintSeen() { Prefs::SetInt("FirstRunHintSeen", 1); }

int AccountManager::GetBestStars(int index) { return Prefs::GetInt("BestStars" + std::to_string(index), 0); }
int AccountManager::GetBestCrowns(int index) { return Prefs::GetInt("BestCrowns" + std::to_string(index), 0); }
void AccountManager::SetBestRun(int index, int stars, int crowns) {
    Prefs::SetInt("BestStars" + std::to_string(index), stars);
    Prefs::SetInt("BestCrowns" + std::to_string(index), crowns);
}
int AccountManager::GetSongSeconds(int index) { return Prefs::GetInt("SongSeconds" + std::to_string(index), 0); }
int AccountManager::GetSongDensity(int index) { return Prefs::GetInt("SongDensity" + std::to_string(index), 0); }
void AccountManager::SetSongShape(int index, int seconds, int densityTenths) {
    Prefs::SetInt("SongSeconds" + std::to_string(index), seconds);
    Prefs::SetInt("SongDensity" + std::to_string(index), densityTenths);
}

int AccountManager::GetBestScore(int index) { return Prefs::GetInt("BestScore" + std::to_string(index), 0); }
void AccountManager::SetBestScore(int score, int index) { Prefs::SetInt("BestScore" + std::to_string(index), score); }

int AccountManager::GetUserId() {
    if (SharedData::UserData::UserId == 0) SharedData::UserData::UserId = Prefs::GetInt("UserID", 0);
    return SharedData::UserData::UserId;
}

void AccountManager::SetUserId(int userId) {
    Prefs::SetInt("UserID", userId);
    SharedData::UserData::UserId = userId;
}

void AccountManager::SetGamerTag(const std::string& gamerTag) {
    Prefs::SetString("GamerTag", gamerTag);
    SharedData::UserData::GamerTag = gamerTag;
}

void AccountManager::SetInstantLoginMode(bool enabled) { Prefs::SetInt("InstantLoginMode", enabled ? 1 : 0); }

int AccountManager::GetStoredUserId() { return Prefs::GetInt("UserID", 0); }

bool AccountManager::IsLoggedIn() { return Crypto::IsLoggedIn(GetUserId()); }

std::string AccountManager::GetCatalogList() { return Prefs::GetString("assetsCatalog", ""); }
void AccountManager::SetCatalogList(const std::string& assetsCatalog) { Prefs::SetString("assetsCatalog", assetsCatalog); }

std::string AccountManager::GetCatalogUnlock() { return Prefs::GetString("CatalogUnlock", ""); }
void AccountManager::SetCatalogUnlock(const std::string& assetsCatalog) { Prefs::SetString("CatalogUnlock", assetsCatalog); }

void AccountManager::SaveUnlockList() {
    nlohmann::ordered_json list = nlohmann::ordered_json::object();
    // The names are unique already: appending skips the member lookup, which would make a save
    // of a long list quadratic.
    auto& members = list.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(SharedData::UnlockList.size());
    for (const auto& [name, unlocked] : SharedData::UnlockList) members.push_back({name, unlocked});
    // Artist names come from the server; replace broken UTF-8 rather than fail the save.
    SetCatalogUnlock(list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string AccountManager::GetLastAssetsCheckTime() {
    if (SharedData::UserData::LastAssetsCheckTime == "0")
        SharedData::UserData::LastAssetsCheckTime = Prefs::GetString("LastAssetsCheckTime", "0");
    return SharedData::UserData::LastAssetsCheckTime;
}

void AccountManager::SetLastAssetsCheckTime() {
    using namespace std::chrono;
    long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    Prefs::SetString("LastAssetsCheckTime", std::to_string(ms));
}

bool AccountManager::GetBoolPrefs(const std::string& key) { return Prefs::GetInt(key, 0) == 1; }
void AccountManager::SetCanPlaySound(int value) { Prefs::SetInt("canPlaySound", value); }
void AccountManager::SetCanPlayMusic(int value) { Prefs::SetInt("canPlayMusic", value); }

std::vector<int> AccountManager::GetStringArr(const std::string& key, const std::vector<int>& defaultValue) {
    std::string text = Prefs::GetString(key, "[]");
    if (text.empty() || text == "null") return defaultValue;
    try {
        return nlohmann::json::parse(text).get<std::vector<int>>();
    } catch (const std::exception& e) {
        engine::Log::Error("Stored list under \"" + key + "\" is unreadable: " + e.what());
        return {};
    }
}

void AccountManager::SetStringArr(const std::string& key, const std::vector<int>& upgradeData) {
    Prefs::SetString(key, nlohmann::json(upgradeData).dump());
}

} // namespace tessaly
