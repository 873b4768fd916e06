/*
 * Turns bytes into Base64 text and back, three bytes to four characters at a time, through a
 * 24-bit number that holds one group. Both directions rest on kAlphabet: encoding indexes it, and
 * decoding uses the reverse table built from it at compile time. Empty input gives empty output
 * both ways.
 */
#include "engine/platform/Base64.h"

#include <array>
#include <cstdint>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeValues() {
    std::array<std::int8_t, 256> values{};
    // -1 marks a character outside the alphabet; '=' is one of them, so misplaced padding fails
    // the same test.
    for (auto& v : values) v = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}
constexpr auto kValues = MakeValues();

} // namespace

std::string Base64::Encode(std::string_view bytes) { return Encode(bytes.data(), bytes.size()); }

std::string Base64::Encode(const void* data, std::size_t size) {
    const auto* in = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t n = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One byte left gives two characters and "==", two give three and "=": "M" (0x4D) splits into
    // 19 and 16, so "TQ==".
    if (std::size_t rest = size - i; rest > 0) {
        std::uint32_t n = in[i] << 16;
        if (rest == 2) n |= in[i + 1] << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64::Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t n = 0;
        for (int k = 0; k < 4 - padding; ++k) {
            std::int8_t v = kValues[static_cast<unsigned char>(text[i + k])];
            if (v < 0) return std::nullopt;
            // The first character lands in the top six bits: "TQ==" gives 0x4D0000, while "TR=="
            // gives 0x4D1000 and fails the test below.
            n |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
        }
        // Bits below the last whole byte must be zero, or two texts would mean the same bytes.
        if ((padding == 1 && (n & 0xff) != 0) || (padding == 2 && (n & 0xffff) != 0)) return std::nullopt;
        out += static_cast<char>((n >> 16) & 0xff);
        if (padding < 2) out += static_cast<char>((n >> 8) & 0xff);
        if (padding < 1) out += static_cast<char>(n & 0xff);
    }
    return out;
}

} // namespace engine
