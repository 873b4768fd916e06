#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "game/net/ClientIdentity.h"
#include "game/net/DataClass.h"

namespace tessaly {

// The credentials file "/UserData/Catalog.TR" under the persistent data folder: the JSON text of
// one envelope holding the player's account id and login credential. The credential is stored
// encrypted (AES-256-GCM) under a random key made on first use and kept in a separate file that
// only the user can read; a file written before encryption, with the credential in the clear, still
// loads. Loads and stores never overlap on the file. Safe from any thread.
class Crypto {
public:
    // Writes data to the file, replacing what was there. False (and a log line) when it cannot.
    static bool StoreCredentials(const DataClass& data);
    // The stored envelope with its identity refreshed (SetData); a fresh envelope when the file is
    // missing (without SetData) or unreadable (with SetData). Never fails.
    static DataClass LoadCredentials() { return LoadCredentials(ClientIdentity::Current()); }
    static DataClass LoadCredentials(const ClientIdentity& identity);
    // The JSON text of the envelope stored at path (credential as stored), or of a fresh envelope
    // when that file is missing or unreadable.
    static std::string LoadStringCredentials(const std::string& path);

    // After a guest registration: a fresh envelope whose account holds only userId and credential.
    static bool SaveCredential(std::int32_t userId, const std::optional<std::string>& credential) {
        return SaveCredential(userId, credential, ClientIdentity::Current());
    }
    static bool SaveCredential(std::int32_t userId, const std::optional<std::string>& credential,
                               const ClientIdentity& identity);

    // The file exists; its content is not examined.
    static bool HasStoredCredentials();
    // A registration is done: the stored player id is set and the file exists.
    static bool IsLoggedIn(std::int32_t storedUserId) { return storedUserId != 0 && HasStoredCredentials(); }

    // At start: removes what writes of the credentials file and of the key left behind when the
    // game was killed in the middle of one (they are never read and would pile up).
    static void RemoveUnfinishedWrites();

    static std::filesystem::path CredentialsFilePath();
    static std::filesystem::path KeyFilePath();

    // The protected form of a credential, and back. Unprotect takes a value without the prefix of
    // the protected form unchanged (a file from before encryption); null when it cannot be
    // recovered (the key is gone, the value was altered).
    static std::optional<std::string> Protect(const std::string& credential);
    static std::optional<std::string> Unprotect(const std::string& stored);
    static constexpr const char* PROTECTED_PREFIX = "tessaly-gcm1:";

    // Seals and opens a throwaway text with a throwaway key, touching no file: the cipher's and the
    // random source's first use, made ahead on a worker (a browser compiles each function on its
    // first call; the random source seeds itself once). Any thread.
    static void WarmUp();
};

} // namespace tessaly
