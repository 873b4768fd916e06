#pragma once
#include <cstdint>

namespace tessaly {

// Request and response codes of the game server.
struct Codes {
    static constexpr std::int32_t RESPONSE_OK = 100;
    static constexpr std::int32_t RESPONSE_NOK = -100;
    static constexpr std::int32_t REQUEST_GET_LIST_MUSIC = 10;
    static constexpr std::int32_t REQUEST_GET_LATEST_UPDATE_INFO = 1000;
    // Outer code of requests that carry the stored credential; the operation goes in subRequest.
    static constexpr std::int32_t REQUEST_AUTHENTICATE_SESSION = 1009;
    static constexpr std::int32_t REQUEST_GET_ASSETS_DATA = 1041;
    static constexpr std::int32_t REQUEST_DOWNLOAD_ASSET = 1042;
    static constexpr std::int32_t REQUEST_GET_VIDEO_AD_AVAILABILITY = 1056;
    static constexpr std::int32_t REQUEST_REGISTER_GUEST_USER = 1063;
    static constexpr std::int32_t REQUEST_PURCHASE_WITH_COINS = 1116;
    static constexpr std::int32_t REQUEST_GET_FILE_HASH = 1125;
    static constexpr std::int32_t REQUEST_GET_STORE_PRODUCTS = 40000;
};

} // namespace tessaly
