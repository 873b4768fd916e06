/*
 * Holds one store product as plain values and pairs, in Members(), each JSON key with the member
 * it belongs to, so generic field code can walk the struct. A default-built product has null
 * texts, zero numbers and false flags.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// A store product.
struct Product {
    std::int32_t id = 0;
    std::optional<std::string> name;          // display name
    std::int32_t tier = 0;
    std::int32_t coins = 0;                   // amount granted
    float price = 0;                          // cost
    std::optional<std::string> sku;           // product identifier, sent back when buying
    std::optional<std::string> marketPrice;
    std::int32_t discount = 0;
    std::optional<std::string> category;      // store category
    std::int32_t ticket = 0;
    bool consumable = false;
    bool isActive = false;

    bool operator==(const Product&) const = default;

    static constexpr auto Members() {
        using T = Product;
        // A member left out of this tuple would still count in operator== but stay unknown to code
        // that walks the fields.
        return std::tuple{Field{"id", &T::id}, Field{"name", &T::name}, Field{"tier", &T::tier},
                          Field{"coins", &T::coins}, Field{"price", &T::price}, Field{"sku", &T::sku},
                          Field{"marketPrice", &T::marketPrice}, Field{"discount", &T::discount},
                          Field{"category", &T::category}, Field{"ticket", &T::ticket},
                          Field{"consumable", &T::consumable}, Field{"isActive", &T::isActive}};
    }
};

} // namespace tessaly
