#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessaly {

// Who is asking: the values every request envelope carries about the player and the build. The
// shell installs a provider at start-up that reads them from the game state (in-memory player id,
// language, country), the stored profile (stored player id) and the build configuration. Until
// then the values of a fresh English GooglePlay install are used.
//
// Current() runs the provider, so call it on the main thread (the provider reads main-thread
// state) and hand the snapshot to workers.
struct ClientIdentity {
    std::int32_t userId = 0;                        // in-memory player id
    std::int32_t storedUserId = 0;                  // player id in the stored profile
    std::optional<std::string> language = "EN";
    std::optional<std::string> appName = "Tessaly";
    std::optional<std::string> market = "GooglePlay";
    std::int32_t appVersion = 83;                   // build number
    std::optional<std::string> country;             // null until something sets it

    static ClientIdentity Current();
    // Null restores the fresh-install values.
    static void SetProvider(std::function<ClientIdentity()> provider);
};

} // namespace tessaly
