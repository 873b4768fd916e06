#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// A file descriptor: a file-hash query and its reply, and the base of a catalog entry.
struct FileClass {
    std::optional<std::string> name;     // file identifier
    std::int64_t size = 0;
    std::optional<Bytes> md5;            // MD5 digest, 16 bytes
    std::optional<Bytes> blob;
    std::optional<std::string> type;
    std::optional<std::string> base64;   // file content in Base64

    bool operator==(const FileClass&) const = default;

    static constexpr auto Members() {
        using T = FileClass;
        return std::tuple{Field{"name", &T::name}, Field{"size", &T::size}, Field{"md5", &T::md5},
                          Field{"blob", &T::blob}, Field{"type", &T::type}, Field{"base64", &T::base64}};
    }
};

} // namespace tessaly
