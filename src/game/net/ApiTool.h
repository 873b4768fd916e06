#pragma once
#include <string>

namespace tessaly {

// The operator's tool behind `tessaly --api NAME`: runs one server operation against the configured
// server and prints the reply JSON (credential masked) on standard output. NAME is an operation
// name (GetAssetsCatalog, registerGuestUser, GetVideoAdAvailability, ...); the two operations that
// take an argument take it after a colon: "PurchaseWithCoins:SKU", "downloadAsset:NAME".
// Returns 0 when a reply came, 1 when none did, 2 for an unknown name.
int RunApiTool(const std::string& name);

} // namespace tessaly
