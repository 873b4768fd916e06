#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// The player's account. The client writes only `id` and `credential` and reads `id`, `credential`
// and `gamerTag`; the other members pass through untouched.
struct AccountData {
    std::int32_t id = 0;
    std::int32_t position = 0;
    std::optional<std::string> gamerTag;
    std::optional<std::string> title;
    std::optional<std::string> password;
    std::optional<std::string> credential;
    std::int64_t phoneNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::int32_t score = 0;
    std::int32_t level = 0;
    std::int32_t nextLevelScore = 0;
    std::int32_t currentLevelScore = 0;
    std::int32_t coins = 0;
    std::int32_t tickets = 0;
    std::optional<std::string> bio;
    std::int32_t onlineStatus = 0;
    std::optional<std::string> activity;
    std::optional<std::set<std::string>> permissions;
    std::int32_t lastTicketChargeAmount = 0;
    std::int32_t lastCoinChargeAmount = 0;
    std::int32_t lastCoinSpentAmount = 0;

    bool operator==(const AccountData&) const = default;

    static constexpr auto Members() {
        using T = AccountData;
        return std::tuple{
            Field{"id", &T::id}, Field{"position", &T::position}, Field{"gamerTag", &T::gamerTag},
            Field{"title", &T::title}, Field{"password", &T::password}, Field{"credential", &T::credential},
            Field{"phoneNumber", &T::phoneNumber}, Field{"name", &T::name}, Field{"email", &T::email},
            Field{"score", &T::score}, Field{"level", &T::level}, Field{"nextLevelScore", &T::nextLevelScore},
            Field{"currentLevelScore", &T::currentLevelScore}, Field{"coins", &T::coins},
            Field{"tickets", &T::tickets}, Field{"bio", &T::bio}, Field{"onlineStatus", &T::onlineStatus},
            Field{"activity", &T::activity}, Field{"permissions", &T::permissions},
            Field{"lastTicketChargeAmount", &T::lastTicketChargeAmount},
            Field{"lastCoinChargeAmount", &T::lastCoinChargeAmount},
            Field{"lastCoinSpentAmount", &T::lastCoinSpentAmount},
        };
    }
};

} // namespace tessaly
