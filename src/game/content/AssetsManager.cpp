#include "game/content/AssetsManager.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "engine/platform/Log.h"
#include "game/net/JsonHelper.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/SharedData.h"
#include "game/state/StartupGate.h"

namespace tessaly {

namespace {

// The catalog in `text`; null for empty text or text that does not read as a list of entries.
std::optional<std::vector<Asset>> ReadCatalog(const std::string& text) {
    if (text.empty()) return std::nullopt;
    try {
        return JsonHelper::GetList<Asset>(text);
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("The stored song catalog does not read; the built-in one is used: ") + e.what());
        return std::nullopt;
    }
}

// The unlock list in `text`; null for empty text or text that is not an object of true/false.
std::optional<UnlockMap> ReadUnlockList(const std::string& text) {
    if (text.empty()) return std::nullopt;
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    UnlockMap map;
    for (const auto& [name, value] : j.items()) {
        if (!value.is_boolean()) return std::nullopt;
        map[name] = value.get<bool>();
    }
    return map;
}

} // namespace

void AssetsManager::GetCatalog(OnCatalog done) { APIs::GetAssetsCatalog(std::move(done)); }

void AssetsManager::setListMusic(const std::vector<Asset>& assetsCatalog) {
    std::vector<Asset> entries = assetsCatalog;   // the argument may be the catalog itself
    SharedData::AssetsCatalog.clear();
    SharedData::AssetsCatalog.insert(SharedData::AssetsCatalog.end(), entries.begin(), entries.end());
    if (auto text = JsonHelper::GetString(entries)) AccountManager::SetCatalogList(*text);
}

void AssetsManager::downloadAsset(std::string assetName, std::function<void(APIs::Download)> done) {
    APIs::downloadAsset(std::move(assetName), std::move(done));
}

void AssetsManager::LoadStoredCatalog() {
    // On a first start both the built-in catalog and the seeded unlock list are stored: in one commit.
    AccountManager::SaveTogether(LoadStoredCatalogAndUnlockList);
}

void AssetsManager::LoadStoredCatalogAndUnlockList() {
    std::optional<std::vector<Asset>> stored = ReadCatalog(AccountManager::GetCatalogList());
    SharedData::AssetsCatalog.clear();
    if (stored) {
        SharedData::AssetsCatalog.insert(SharedData::AssetsCatalog.end(), stored->begin(), stored->end());
    } else {
        auto builtIn = ReadCatalog(SharedData::FirstCatalogListMusic);
        if (builtIn) SharedData::AssetsCatalog.insert(SharedData::AssetsCatalog.end(), builtIn->begin(), builtIn->end());
        else engine::Log::Error("The built-in song catalog does not read");
        AccountManager::SetCatalogList(SharedData::FirstCatalogListMusic);
    }
    StartupGate::loadCatalogMusic = true;

    if (auto unlock = ReadUnlockList(AccountManager::GetCatalogUnlock())) {
        SharedData::UnlockList = std::move(*unlock);
    } else {
        SharedData::UnlockList.clear();
        SharedData::UnlockList[Config::FIRST_MUSIC_NAME] = true;
        AccountManager::SaveUnlockList();
    }
}

void AssetsManager::CheckAssets() {
    StartupGate::loadCatalogMusic = false;
    _refreshing = true;
    GetCatalog([](std::optional<std::vector<Asset>> catalog) {
        _refreshing = false;
        StartupGate::loadCatalogMusic = true;
        if (catalog) setListMusic(*catalog);
        else engine::Log::Info("No song catalog from the server; the stored one stays");
    });
}

} // namespace tessaly
