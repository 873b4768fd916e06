#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/net/AccountData.h"
#include "game/net/AdData.h"
#include "game/net/Asset.h"
#include "game/net/ClientIdentity.h"
#include "game/net/FileClass.h"
#include "game/net/JsonFields.h"
#include "game/net/Product.h"
#include "game/net/UpdateInfoClass.h"

namespace tessaly {

// The one envelope of every exchange with the game server, in both directions. A request gets a
// fresh envelope; a reply is a new envelope owned by whoever awaited it.
struct DataClass {
    std::optional<AccountData> account;
    std::int32_t userID = 0;                       // set only by SetData
    std::optional<std::string> appName;
    std::optional<std::string> gameName;
    float appVersion = 0;
    std::optional<std::string> platform;
    std::optional<std::string> firebaseID;
    std::optional<std::string> language;
    std::optional<std::string> market;
    std::optional<std::string> country;
    std::optional<AdData> ad;
    std::optional<FileClass> file;
    std::int32_t apiVersion = 0;
    std::optional<std::vector<Product>> products;
    std::int32_t gameRequest = 0;
    std::int32_t request = 0;
    std::int32_t response = 0;                     // 0 when the server sent none
    std::int32_t subRequest = 0;
    std::int32_t lowerSubRequest = 0;
    std::optional<std::string> message;
    std::optional<Asset> asset;
    std::optional<UpdateInfoClass> updateInfo;
    std::optional<std::vector<Asset>> assets;
    std::optional<std::map<std::string, bool>> unlockList;
    std::optional<Product> product;

    // A fresh request envelope: the identity of the player and the build, apiVersion 1.
    DataClass() : DataClass(ClientIdentity::Current()) {}
    explicit DataClass(const ClientIdentity& identity);
    // An envelope with every member at its default, as a reply is before it is read.
    static DataClass Empty();

    // Refreshes the identity members of an envelope read from storage: userID and account.id become
    // the stored player id; every other member, account.credential included, keeps what was read.
    void SetData() { SetData(ClientIdentity::Current()); }
    void SetData(const ClientIdentity& identity);

    bool operator==(const DataClass&) const = default;

    static constexpr auto Members() {
        using T = DataClass;
        return std::tuple{
            Field{"account", &T::account}, Field{"userID", &T::userID}, Field{"appName", &T::appName},
            Field{"gameName", &T::gameName}, Field{"appVersion", &T::appVersion},
            Field{"platform", &T::platform}, Field{"firebaseID", &T::firebaseID},
            Field{"language", &T::language}, Field{"market", &T::market}, Field{"country", &T::country},
            Field{"ad", &T::ad}, Field{"file", &T::file}, Field{"apiVersion", &T::apiVersion},
            Field{"products", &T::products}, Field{"gameRequest", &T::gameRequest},
            Field{"request", &T::request}, Field{"response", &T::response},
            Field{"subRequest", &T::subRequest}, Field{"lowerSubRequest", &T::lowerSubRequest},
            Field{"message", &T::message}, Field{"asset", &T::asset}, Field{"updateInfo", &T::updateInfo},
            Field{"assets", &T::assets}, Field{"unlockList", &T::unlockList}, Field{"product", &T::product},
        };
    }

private:
    struct EmptyTag {};
    explicit DataClass(EmptyTag) {}
};

} // namespace tessaly
