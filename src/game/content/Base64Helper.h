#pragma once
#include <string>
#include <string_view>

#include "game/net/JsonFields.h"

namespace tessaly {

// Standard Base64 (RFC 4648 alphabet, "=" padding).
struct Base64Helper {
    static std::string encode(const Bytes& bytes);
    // Throws JsonError on text that is not Base64.
    static Bytes decode(std::string_view text);
};

} // namespace tessaly
