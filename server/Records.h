#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace tessaly::server {

// The game reads a reply strictly: one member of the wrong kind (a price written as text, a count
// that does not fit 32 bits, an md5 that is not Base64) makes it drop the whole reply, and with it
// every other song or store row. Entries the operator writes into the content folder are checked
// against the game's own records before they are offered. Members the game does not know pass.
//
// True when `row` reads as a store product; otherwise `why` names the first member that does not.
bool ReadsAsProduct(const nlohmann::json& row, std::string& why);
// True when `entry` reads as a catalog entry (with its metaData).
bool ReadsAsAsset(const nlohmann::json& entry, std::string& why);

} // namespace tessaly::server
