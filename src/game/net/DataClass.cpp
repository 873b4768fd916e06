/*
 * Fills an envelope's identity members, both for a new request and for one read from storage.
 */
#include "game/net/DataClass.h"

namespace tessaly {

DataClass::DataClass(const ClientIdentity& identity) {
    apiVersion = 1;
    account = AccountData{};
    // userID stays 0 here, so the JSON of a fresh request omits it and carries the player id in
    // account.id alone.
    account->id = identity.userId;
    language = identity.language;
    appName = identity.appName;
    market = identity.market;
    appVersion = static_cast<float>(identity.appVersion);
    country = identity.country;
    platform = "Android";
}

DataClass DataClass::Empty() { return DataClass(EmptyTag{}); }

void DataClass::SetData(const ClientIdentity& identity) {
    userID = identity.storedUserId;
    if (!account) account = AccountData{};
    account->id = userID;
    language = identity.language;
    appVersion = static_cast<float>(identity.appVersion);
    appName = identity.appName;
    market = identity.market;
    country = identity.country;
    platform = "Android";
}

} // namespace tessaly
