#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaly::server {

// The socket link's frame: a 10-byte header holding the body length in decimal, one digit value
// (0-9, not the character) per byte, most significant first; then the UTF-8 JSON body.
struct Frame {
    static constexpr std::size_t HEADER_LENGTH = 10;
    static constexpr std::uint64_t MAX_BODY = 10485760;   // 10 MiB

    using Header = std::array<unsigned char, HEADER_LENGTH>;

    enum class Check { Ok, NotDigits, TooLarge };

    // The header that announces `length` bytes.
    static Header MakeHeader(std::uint64_t length);
    // Reads a header: its length, or why it cannot be taken.
    static Check ReadHeader(const Header& header, std::uint64_t& length);
    // Header and body in one buffer.
    static std::string Encode(const std::string& body);
};

} // namespace tessaly::server
