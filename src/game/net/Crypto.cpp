#include "game/net/Crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "game/net/JsonHelper.h"

namespace tessaly {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;
// Binds the ciphertext to its use, so the key cannot be fed other ciphertexts of this game.
constexpr std::string_view kAad = "Tessaly account credential";

using Key = std::array<unsigned char, kKeySize>;

// One lock for the credentials file and the key file.
std::mutex gFileMutex;

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::optional<Key> ReadKey(const std::filesystem::path& file) {
    auto bytes = engine::Files::ReadAll(file);
    if (!bytes || bytes->size() != kKeySize) return std::nullopt;
    Key key;
    std::memcpy(key.data(), bytes->data(), kKeySize);
    return key;
}

// The per-install key: read it, or make it on first use (caller holds gFileMutex).
std::optional<Key> LoadOrCreateKey(bool create) {
    const std::filesystem::path file = Crypto::KeyFilePath();
    if (auto key = ReadKey(file)) return key;
    if (!create) return std::nullopt;

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    Key key;
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        engine::Log::Error("credential key: no random bytes");
        return std::nullopt;
    }
    // Written to a private temporary file, then renamed, so a half-written key never exists.
    const std::filesystem::path temp = file.string() + ".tmp";   // RemoveUnfinishedWrites knows this name
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        engine::Log::Error("credential key: cannot create " + temp.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        engine::Log::Error("credential key: cannot write " + file.string() + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    // The new name lives in the folder: synced too, or a power cut could keep a credential sealed
    // with a key whose file is gone.
    int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        engine::Log::Warning("credential key: cannot sync its folder: " + std::string(std::strerror(errno)));
    if (folder >= 0) ::close(folder);
    return key;
}

std::optional<std::string> Encrypt(const Key& key, const std::string& plain) {
    std::array<unsigned char, kIvSize> iv;
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    Bytes out(kIvSize + plain.size() + kTagSize);
    std::memcpy(out.data(), iv.data(), kIvSize);
    int len = 0;
    int total = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                          static_cast<int>(kAad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + kIvSize, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1) {
        return std::nullopt;
    }
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + kIvSize + total, &len) != 1) return std::nullopt;
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kIvSize + total) != 1) {
        return std::nullopt;
    }
    out.resize(kIvSize + static_cast<std::size_t>(total) + kTagSize);
    return std::string(Crypto::PROTECTED_PREFIX) + JsonHelper::EncodeBase64(out);
}

std::optional<std::string> Decrypt(const Key& key, const Bytes& sealed) {
    if (sealed.size() < kIvSize + kTagSize) return std::nullopt;
    const std::size_t cipherSize = sealed.size() - kIvSize - kTagSize;
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    std::string plain(cipherSize, '\0');
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad.data()),
                          static_cast<int>(kAad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          sealed.data() + kIvSize, static_cast<int>(cipherSize)) != 1) {
        return std::nullopt;
    }
    int total = len;
    auto* tag = const_cast<unsigned char*>(sealed.data() + kIvSize + cipherSize);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1) return std::nullopt;
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) != 1) {
        return std::nullopt;   // altered, or another key
    }
    plain.resize(static_cast<std::size_t>(total + len));
    return plain;
}

std::optional<std::string> ProtectLocked(const std::string& credential) {
    auto key = LoadOrCreateKey(true);
    if (!key) return std::nullopt;
    return Encrypt(*key, credential);
}

std::optional<std::string> UnprotectLocked(const std::string& stored) {
    const std::string_view prefix = Crypto::PROTECTED_PREFIX;
    if (stored.compare(0, prefix.size(), prefix) != 0) return stored;   // written before encryption
    auto key = LoadOrCreateKey(false);
    if (!key) {
        engine::Log::Warning("credentials: the key file is missing; the stored credential cannot be read");
        return std::nullopt;
    }
    try {
        auto plain = Decrypt(*key, JsonHelper::DecodeBase64(std::string_view(stored).substr(prefix.size())));
        if (!plain) engine::Log::Warning("credentials: the stored credential does not open with this install's key");
        return plain;
    } catch (const JsonError&) {
        engine::Log::Warning("credentials: the stored credential is damaged");
        return std::nullopt;
    }
}

bool EnsureUserDataFolder() {
    return engine::Files::CreateDirectories(Crypto::CredentialsFilePath().parent_path());
}

} // namespace

std::filesystem::path Crypto::CredentialsFilePath() {
    return engine::Files::PersistentDataPath() / "UserData" / "Catalog.TR";
}

std::filesystem::path Crypto::KeyFilePath() {
    // Outside the credentials file and its folder, so a copy of "/UserData/" alone opens nothing.
    return engine::Files::PersistentDataPath() / "Keys" / "credential.key";
}

std::optional<std::string> Crypto::Protect(const std::string& credential) {
    std::lock_guard lock(gFileMutex);
    return ProtectLocked(credential);
}

std::optional<std::string> Crypto::Unprotect(const std::string& stored) {
    std::lock_guard lock(gFileMutex);
    return UnprotectLocked(stored);
}

void Crypto::RemoveUnfinishedWrites() {
    // Under the file lock no write of either file is running in this process.
    std::lock_guard lock(gFileMutex);
    engine::Files::RemoveUnfinishedWrites(CredentialsFilePath());
    // The key is written to one fixed temporary name (see LoadOrCreateKey).
    const std::filesystem::path keyTemp = KeyFilePath().string() + ".tmp";
    std::error_code ec;
    if (std::filesystem::remove(keyTemp, ec)) engine::Log::Info("removed an unfinished write of " + KeyFilePath().string());
}

bool Crypto::StoreCredentials(const DataClass& data) {
    std::lock_guard lock(gFileMutex);
    if (!EnsureUserDataFolder()) {
        engine::Log::Error("credentials: cannot create " + CredentialsFilePath().parent_path().string());
        return false;
    }
    DataClass stored = data;
    if (stored.account && stored.account->credential) {
        auto sealed = ProtectLocked(*stored.account->credential);
        if (!sealed) {
            engine::Log::Error("credentials: cannot encrypt the credential; nothing stored");
            return false;
        }
        stored.account->credential = std::move(sealed);
    }
    auto text = JsonHelper::GetString(stored);
    if (!text) return false;
    if (!engine::Files::WriteAll(CredentialsFilePath(), *text)) {
        engine::Log::Error("credentials: cannot write " + CredentialsFilePath().string());
        return false;
    }
    return true;
}

DataClass Crypto::LoadCredentials(const ClientIdentity& identity) {
    DataClass fresh(identity);
    std::lock_guard lock(gFileMutex);
    EnsureUserDataFolder();
    const std::filesystem::path file = CredentialsFilePath();
    if (!engine::Files::Exists(file)) return fresh;

    std::optional<DataClass> read;
    if (auto text = engine::Files::ReadAll(file)) {
        read = JsonHelper::GetObject<DataClass>(*text);
    } else {
        engine::Log::Error("credentials: cannot read " + file.string());
    }
    DataClass envelope = read ? std::move(*read) : std::move(fresh);
    if (envelope.account && envelope.account->credential) {
        envelope.account->credential = UnprotectLocked(*envelope.account->credential);
    }
    envelope.SetData(identity);
    return envelope;
}

std::string Crypto::LoadStringCredentials(const std::string& path) {
    std::optional<DataClass> read;
    {
        std::lock_guard lock(gFileMutex);
        if (auto text = engine::Files::ReadAll(path)) read = JsonHelper::GetObject<DataClass>(*text);
    }
    return JsonHelper::GetString(read ? *read : DataClass()).value_or("null");
}

bool Crypto::SaveCredential(std::int32_t userId, const std::optional<std::string>& credential,
                            const ClientIdentity& identity) {
    DataClass data(identity);
    data.account = AccountData{};
    data.account->id = userId;
    data.account->credential = credential;
    return StoreCredentials(data);
}

void Crypto::WarmUp() {
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return;
    auto sealed = Encrypt(key, "warm-up");
    if (!sealed) return;
    const std::string_view prefix = PROTECTED_PREFIX;
    try {
        Decrypt(key, JsonHelper::DecodeBase64(std::string_view(*sealed).substr(prefix.size())));
    } catch (const JsonError&) {
    }
}

bool Crypto::HasStoredCredentials() { return engine::Files::Exists(CredentialsFilePath()); }

} // namespace tessaly
