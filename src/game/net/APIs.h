#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/net/Asset.h"
#include "game/net/ClientIdentity.h"
#include "game/net/DataClass.h"
#include "game/net/JsonFields.h"

namespace tessaly {

// The game server's operations. Call each on the main thread: the request goes out on a worker and
// `done` runs on the main thread with the reply, or with null when no reply came (1000 ms after the
// failed attempt). The operations take no decisions on the reply; their callers do.
class APIs {
public:
    using OnReply = std::function<void(std::optional<DataClass>)>;

    static void GetListMusic(OnReply done);
    // The reply's `assets`, whatever `response` says; null without a reply or without `assets`.
    static void GetAssetsCatalog(std::function<void(std::optional<std::vector<Asset>>)> done);
    static void GetLatestUpdateInfo(OnReply done);
    static void GetStoreProducts(OnReply done);
    static void registerGuestUser(OnReply done);
    // Credentials envelope, request 1009 with subRequest 1056.
    static void GetVideoAdAvailability(OnReply done);
    // Credentials envelope, request 1009 with subRequest 1116 and `product` holding only `sku`.
    static void PurchaseWithCoins(std::string sku, OnReply done);

    struct Download {
        std::optional<Bytes> bytes;   // null when the reply, its asset or its base64 is missing
        std::string error;            // set when base64 is not Base64 (bytes then null)
    };
    // The content of one catalog file, decoded from the reply's asset.base64.
    static void downloadAsset(std::string assetName, std::function<void(Download)> done);
    static Download DecodeDownload(const std::optional<DataClass>& reply);

    // The request envelopes, as the operations above send them. A credentials envelope reads the
    // credentials file: build it on a worker.
    static DataClass FreshRequest(std::int32_t request, const ClientIdentity& identity);
    static DataClass CredentialsRequest(std::int32_t subRequest, const ClientIdentity& identity);
    static DataClass PurchaseWithCoinsRequest(const std::string& sku, const ClientIdentity& identity);
    static DataClass DownloadAssetRequest(const std::string& assetName, const ClientIdentity& identity);

    // Keeps the country code fresh: asks the country-lookup service now and every 45000 ms after,
    // on a thread of its own. One refresh chain per process: a call while one is alive starts none.
    // A failed lookup (no connection, a time-out, an error status) ends the chain; the next call
    // starts a new one.
    static void RefreshCountryCode();
    // Ends the chain and joins its thread (the game is closing). Later calls may start a new one.
    static void StopCountryRefresh();
    static bool IsCountryRefreshRunning();
    // The latest country code, upper case; "IR" until the first lookup succeeds. Any thread.
    static std::string GetCountryCode();
    // Called on the refresh thread with each new code (the start-up load installs the one that
    // stores it in the game state).
    static void SetCountryCodeListener(std::function<void(const std::string&)> listener);
    static void SetCountryLookupUrl(std::string url);
    static std::string GetCountryLookupUrl();
    static constexpr int COUNTRY_REFRESH_MS = 45000;
    // Tests: shorten the wait between lookups.
    static void SetCountryRefreshIntervalMs(int ms);
    // Tests: back to "IR".
    static void ResetCountryCode();
};

} // namespace tessaly
