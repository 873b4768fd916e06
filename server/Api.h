#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/AccountStore.h"
#include "server/Content.h"
#include "server/Options.h"

namespace tessaly::server {

// The game server's operations: one request envelope in, one reply envelope out, both as compact
// JSON text. The socket link and the HTTP API both hand their bodies here. Safe to call from any
// thread.
class Api {
public:
    // Request and reply codes the game sends and reads.
    static constexpr std::int32_t RESPONSE_OK = 100;
    static constexpr std::int32_t RESPONSE_NOK = -100;
    static constexpr std::int32_t REQUEST_GET_LIST_MUSIC = 10;
    static constexpr std::int32_t REQUEST_GET_LATEST_UPDATE_INFO = 1000;
    static constexpr std::int32_t REQUEST_AUTHENTICATE_SESSION = 1009;
    static constexpr std::int32_t REQUEST_GET_ASSETS_DATA = 1041;
    static constexpr std::int32_t REQUEST_DOWNLOAD_ASSET = 1042;
    static constexpr std::int32_t REQUEST_GET_VIDEO_AD_AVAILABILITY = 1056;
    static constexpr std::int32_t REQUEST_REGISTER_GUEST_USER = 1063;
    static constexpr std::int32_t REQUEST_PURCHASE_WITH_COINS = 1116;
    static constexpr std::int32_t REQUEST_GET_FILE_HASH = 1125;
    static constexpr std::int32_t REQUEST_GET_STORE_PRODUCTS = 40000;

    // Files sent whole inside a reply stay below this, so that the Base64 text fits one frame.
    static constexpr std::size_t MAX_INLINE_FILE = 7u << 20;

    Api(const Options& options, AccountStore& accounts, Content& content);

    // Answers one request. `peer` names the caller in log lines. Text that is not a JSON object
    // gets a -100 reply and sets `malformed`.
    std::string Handle(std::string_view body, const std::string& peer, bool* malformed = nullptr);

private:
    nlohmann::json Answer(const nlohmann::json& request, const std::string& peer);
    nlohmann::json Authenticated(const nlohmann::json& request, std::int32_t sub, const std::string& peer);
    nlohmann::json FileHash(const nlohmann::json& request, const std::string& peer);
    nlohmann::json DownloadAsset(const nlohmann::json& request, const std::string& peer);

    const Options& _options;
    AccountStore& _accounts;
    Content& _content;
};

} // namespace tessaly::server
