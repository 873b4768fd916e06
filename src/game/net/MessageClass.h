/*
 * Holds one message as plain data and lists its members for JsonHelper, which writes and reads the
 * record through that list.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// A display message record of the server protocol; the game neither sends nor reads it.
struct MessageClass {
    std::int32_t ownerID = 0;
    // Null and empty differ in these strings: with ownerID 7, title "" and the rest at their
    // defaults, the JSON is {"ownerID":7,"title":""}.
    std::optional<std::string> ownerName;
    std::optional<std::string> ownerNameColor;
    std::optional<std::string> message;
    std::optional<std::string> messageColor;
    std::optional<std::string> title;
    std::optional<std::string> titleColor;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> backgroundTexture;
    std::optional<std::string> badge;
    std::optional<std::string> badgeColor;
    std::int64_t time = 0;

    bool operator==(const MessageClass&) const = default;

    // A member missing from this list would still count in operator== but be neither written nor
    // read; the order here is the order in the JSON text.
    static constexpr auto Members() {
        using T = MessageClass;
        return std::tuple{Field{"ownerID", &T::ownerID}, Field{"ownerName", &T::ownerName},
                          Field{"ownerNameColor", &T::ownerNameColor}, Field{"message", &T::message},
                          Field{"messageColor", &T::messageColor}, Field{"title", &T::title},
                          Field{"titleColor", &T::titleColor}, Field{"backgroundColor", &T::backgroundColor},
                          Field{"backgroundTexture", &T::backgroundTexture}, Field{"badge", &T::badge},
                          Field{"badgeColor", &T::badgeColor}, Field{"time", &T::time}};
    }
};

} // namespace tessaly
