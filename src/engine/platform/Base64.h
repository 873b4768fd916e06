#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Base64 with the standard alphabet and "=" padding. Safe from any thread.
class Base64 {
public:
    static std::string Encode(std::string_view bytes);
    static std::string Encode(const void* data, std::size_t size);
    // nullopt unless the text is canonical Base64: a multiple of 4 characters from the alphabet,
    // padding only at the end, unused bits zero, no whitespace.
    static std::optional<std::string> Decode(std::string_view text);
};

} // namespace engine
