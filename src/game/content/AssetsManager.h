#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/net/APIs.h"
#include "game/net/Asset.h"

namespace tessaly {

// The song catalog: loaded from the preference store at start (the built-in catalog on a first
// start), refreshed from the game server, installed into SharedData::AssetsCatalog and stored
// under "assetsCatalog". Main thread only; the server exchanges run on workers.
class AssetsManager {
public:
    using OnCatalog = std::function<void(std::optional<std::vector<Asset>>)>;

    // The server's catalog (its `assets`, whatever `response` says), or null when no reply came or
    // it held no `assets`.
    static void GetCatalog(OnCatalog done);
    // Replaces the content of SharedData::AssetsCatalog (the same list object) with
    // `assetsCatalog` and stores it: only the members a catalog entry declares are kept.
    static void setListMusic(const std::vector<Asset>& assetsCatalog);
    // One catalog file through the API (request 1042): the bytes decoded from the reply's
    // asset.base64; null without them, an error when the text is not Base64.
    static void downloadAsset(std::string assetName, std::function<void(APIs::Download)> done);

    // The catalog load at start: the stored catalog (the built-in one, stored unchanged, when
    // nothing readable is stored), then loadCatalogMusic, then the unlock list (a single entry
    // unlocking Config::FIRST_MUSIC_NAME when nothing readable is stored). What it stores is
    // committed at once, together.
    static void LoadStoredCatalog();
    // The refresh at start: clears loadCatalogMusic, asks the server, sets the flag again whatever
    // came, and installs the server's catalog when one came.
    static void CheckAssets();
    // True while a refresh is waiting for the server.
    static bool refreshing() { return _refreshing; }

private:
    static void LoadStoredCatalogAndUnlockList();

    static inline bool _refreshing = false;
};

} // namespace tessaly
