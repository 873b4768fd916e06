#include "game/state/SharedData.h"

#include "engine/platform/Files.h"
#include "game/net/APIs.h"
#include "game/net/Asset.h"
#include "game/net/Product.h"
#include "game/state/AccountManager.h"
#include "game/state/LocalizationManager.h"
#include "game/state/StartupGate.h"

namespace tessaly {

std::vector<Asset> SharedData::AssetsCatalog;
std::vector<Product> SharedData::Store::Products;

void SharedData::SetAppData() {
    std::string path = engine::Files::PersistentDataPath().string();
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    ApplicationPersistentDataPath = path;
    UserData::Language = AccountManager::GetLanguage();
    UserData::LastAssetsCheckTime = AccountManager::GetLastAssetsCheckTime();
    Diamond = AccountManager::GetDiamonds();
    Coins = AccountManager::GetCoins();
    for (int pair = 0; pair < 3; ++pair) {
        ListCrownStars.push_back(0);
        ListCrownStars.push_back(0);
    }
    Xp = AccountManager::GetXp();
    SumCrown = AccountManager::GetSumCrowns();
    SumStars = AccountManager::GetSumStars();
    PrizeCoefficient = AccountManager::GetPrizeCoefficientLevel();
    LocalizationManager::LoadLocalizedText(UserData::Language);
    // Called on the lookup's own thread with the code already in upper case.
    APIs::SetCountryCodeListener([](const std::string& code) { COUNTRYCODE = code; });
    StartupGate::completeLoadData = true;
}

void SharedData::ChooseSong(const Asset& asset, int numberIndex) {
    const MetaData meta = asset.metaData.value_or(MetaData{});
    NumberIndex = numberIndex;
    TimeToArrive = meta.timearrive;
    Delay = meta.speed;
    CountButtonEasyLevel = meta.count;
    CountButtonHardLevel = meta.countB;
    DelayB = meta.speedB;
    TimeToArriveB = meta.timeArriveB;
    MusicName = asset.type.value_or("") + "-" + asset.name.value_or("") + "." + asset.format.value_or("");
    MusicNameWithoutSuffix = asset.name.value_or("");
    SongTitle = meta.title.value_or("");
    SongArtist = meta.name.value_or("");
}

// The store's own products, shipped with the build. Nothing loads them today; the server's list
// is the one the store shows.
const std::string SharedData::FirstCatalogListStore =
    R"([{"id":154,"name":"یاقوت","coins":5,"sku":"consumable_coins_2000","category":"video_ad","consumable":true},)"
    R"({"id":157,"name":"سکه","tier":1,"coins":100,"price":10.0,"sku":"tessaly_consumable_coin_120","category":"coins","consumable":true},)"
    R"({"id":158,"name":"سکه","tier":1,"coins":1100,"price":100.0,"sku":"tessaly_consumable_coin_1100","category":"coins","consumable":true},)"
    R"({"id":159,"name":"سکه","tier":1,"coins":15000,"price":500.0,"sku":"tessaly_consumable_coin_15000","category":"coins","consumable":true}])";

} // namespace tessaly
