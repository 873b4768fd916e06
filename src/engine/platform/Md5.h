#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// MD5 digests (OpenSSL EVP) of bytes and of files, raw or as lower-case hex. Safe from any thread.
// MD5 here only checks downloads against the server's digest; it is no protection against tampering.
class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    static Digest Of(std::string_view bytes);
    static std::string HexOf(std::string_view bytes);
    // nullopt (and a log line) when the file cannot be read.
    static std::optional<Digest> OfFile(const std::filesystem::path& file);
    static std::optional<std::string> HexOfFile(const std::filesystem::path& file);

    static std::string ToHex(const Digest& digest);
};

} // namespace engine
