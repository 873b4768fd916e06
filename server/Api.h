#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/net/Codes.h"
#include "server/AccountStore.h"
#include "server/Content.h"
#include "server/Options.h"

namespace tessaly::server {

// The game server's operations: one request envelope in, one reply envelope out, both as compact
// JSON text. The socket link and the HTTP API both hand their bodies here. Safe to call from any
// thread. The request and reply codes are the game's own (Codes).
class Api : public Codes {
public:
    // Files sent whole inside a reply stay below this, so that the Base64 text fits one frame.
    static constexpr std::size_t MAX_INLINE_FILE = 7u << 20;

    Api(const Options& options, AccountStore& accounts, Content& content);

    // Names the caller for a log line; asked only when a line is written.
    using PeerName = std::function<std::string()>;

    // Answers one request. Text that is not a JSON object gets a -100 reply and sets `malformed`.
    std::string Handle(std::string_view body, const PeerName& peer, bool* malformed = nullptr);

private:
    nlohmann::json Answer(const nlohmann::json& request, const PeerName& peer);
    nlohmann::json Authenticated(const nlohmann::json& request, std::int32_t sub, const PeerName& peer);
    nlohmann::json FileHash(const nlohmann::json& request, const PeerName& peer);
    nlohmann::json DownloadAsset(const nlohmann::json& request, const PeerName& peer);

    const Options& _options;
    AccountStore& _accounts;
    Content& _content;
};

} // namespace tessaly::server
