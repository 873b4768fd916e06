#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::server {

// A guest's credential and what the database keeps of it: 32 random bytes sent once as 64 hex
// digits, and only their SHA-256 with a random 16-byte salt of its own stored. A credential has
// 256 bits of chance in it, so a fast hash is enough: nobody can guess one by trying.
struct Credential {
    static constexpr std::size_t SALT_BYTES = 16;
    static constexpr std::size_t SECRET_BYTES = 32;
    using Salt = std::array<unsigned char, SALT_BYTES>;
    using Digest = std::array<unsigned char, 32>;

    std::string text;   // what the guest gets
    Salt salt{};
    Digest digest{};

    // A fresh credential; nullopt when no random bytes are available.
    static std::optional<Credential> Make();
    static Digest Hash(const unsigned char* salt, std::size_t saltSize, const std::string& credential);
    // Whether `given` matches the stored salt and digest. The hash is computed and compared even
    // when nothing was found (`salt` and `digest` of the wrong size), so the answer takes the same
    // time either way.
    static bool Matches(const std::vector<unsigned char>& salt, const std::vector<unsigned char>& digest,
                        const std::string& given);
};

} // namespace tessaly::server
