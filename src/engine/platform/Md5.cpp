/*
 * Computes MD5 digests through OpenSSL's EVP interface, from memory or from a file read in blocks.
 * Both ways follow the same order: Begin makes a context, updates feed it bytes, and Finish writes
 * the digest. A failure shows as an all-zero digest from Of, but as nullopt from OfFile.
 */
#include "engine/platform/Md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/platform/Log.h"

namespace engine {
namespace {

struct ContextDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

Context Begin() {
    Context ctx(EVP_MD_CTX_new());
    // A context that cannot be initialised is dropped, so callers need only one null check for
    // both failures.
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) ctx.reset();
    return ctx;
}

bool Finish(EVP_MD_CTX* ctx, Md5::Digest& digest) {
    unsigned int size = 0;
    return EVP_DigestFinal_ex(ctx, digest.data(), &size) == 1 && size == digest.size();
}

} // namespace

Md5::Digest Md5::Of(std::string_view bytes) {
    Digest digest{};
    Context ctx = Begin();
    if (!ctx || EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 || !Finish(ctx.get(), digest)) {
        // Only when OpenSSL itself is unusable (e.g. MD5 disabled by policy).
        Log::Error("MD5 is not available from OpenSSL");
        return Digest{};
    }
    return digest;
}

std::string Md5::HexOf(std::string_view bytes) { return ToHex(Of(bytes)); }

std::optional<Md5::Digest> Md5::OfFile(const std::filesystem::path& file) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Log::Error("cannot open " + file.string() + " for its MD5: " + std::strerror(errno));
        return std::nullopt;
    }
    Context ctx = Begin();
    bool ok = static_cast<bool>(ctx);
    char buffer[65536];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal arrived before any byte was read; nothing is lost by reading again.
            if (errno == EINTR) continue;
            Log::Error("cannot read " + file.string() + " for its MD5: " + std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        ok = EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(n)) == 1;
    }
    ::close(fd);
    Digest digest{};
    // An empty file gets here without any update and yields the digest of zero bytes, not a
    // failure.
    if (!ok || !Finish(ctx.get(), digest)) {
        Log::Error("MD5 is not available from OpenSSL");
        return std::nullopt;
    }
    return digest;
}

std::optional<std::string> Md5::HexOfFile(const std::filesystem::path& file) {
    auto digest = OfFile(file);
    if (!digest) return std::nullopt;
    return ToHex(*digest);
}

std::string Md5::ToHex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (std::uint8_t b : digest) {
        // High half first: the byte 0x3c gives '3', then 'c', so 16 bytes make 32 characters with
        // leading zeros kept.
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0f];
    }
    return hex;
}

} // namespace engine
