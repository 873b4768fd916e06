/*
 * Makes guest credentials and checks them against the stored salt and digest. Make and Matches
 * both go through Hash, so they agree on what is hashed.
 */
#include "server/Credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tessaly::server {

namespace {

// Writes the high four bits first: the byte 0xAF becomes "af".
std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

} // namespace

std::optional<Credential> Credential::Make() {
    Credential c;
    unsigned char secret[SECRET_BYTES];
    // RAND_bytes returns 1 on success; with any other result no credential is made.
    if (RAND_bytes(secret, sizeof secret) != 1 || RAND_bytes(c.salt.data(), static_cast<int>(c.salt.size())) != 1)
        return std::nullopt;
    c.text = Hex(secret, sizeof secret);
    // The digest covers the 64 hex digits, not the 32 raw bytes, because Matches hashes the text
    // as it is given.
    c.digest = Hash(c.salt.data(), c.salt.size(), c.text);
    return c;
}

// Salt first, then text: changing this order would make digests already stored stop matching.
Credential::Digest Credential::Hash(const unsigned char* salt, std::size_t saltSize, const std::string& credential) {
    Digest digest{};
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, salt, saltSize);
    EVP_DigestUpdate(ctx, credential.data(), credential.size());
    EVP_DigestFinal_ex(ctx, digest.data(), &size);
    EVP_MD_CTX_free(ctx);
    return digest;
}

bool Credential::Matches(const std::vector<unsigned char>& salt, const std::vector<unsigned char>& digest,
                         const std::string& given) {
    bool found = salt.size() == SALT_BYTES && digest.size() == Digest{}.size();
    Salt s{};
    Digest stored{};
    // Copied only when the sizes fit, so a wrong-sized value cannot overrun the fixed arrays.
    if (found) {
        std::copy(salt.begin(), salt.end(), s.begin());
        std::copy(digest.begin(), digest.end(), stored.begin());
    }
    Digest computed = Hash(s.data(), s.size(), given);
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    bool same = CRYPTO_memcmp(computed.data(), stored.data(), computed.size()) == 0;
    return found && same && !given.empty();
}

} // namespace tessaly::server
