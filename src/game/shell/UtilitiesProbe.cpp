// The connectivity probe of Utilities.
#include <functional>

#include "engine/platform/Http.h"
#include "engine/routine/Routine.h"
#include "game/shell/Utilities.h"
#include "game/state/Config.h"

namespace tessaly {

namespace {
std::string gProbeUrl;
}

std::string Utilities::ConnectivityProbeUrl() {
    return gProbeUrl.empty() ? std::string(Config::CONNECTIVITY_PROBE_LINK) : gProbeUrl;
}

void Utilities::SetConnectivityProbeUrl(std::string url) { gProbeUrl = std::move(url); }

engine::Routine Utilities::CheckInternetConnection(std::function<void(bool)> action) {
    // A named awaiter: a lambda with captures made inside the co_await expression is destroyed
    // twice by this compiler.
    auto probe = engine::OnWorker(std::function<bool()>([url = ConnectivityProbeUrl()] {
        engine::HttpOptions options;
        options.connectTimeoutMs = 5000;
        options.transferTimeoutMs = 5000;
        return !engine::Http::Get(url, options).body.empty();
    }));
    bool connected = co_await probe;
    if (action) action(connected);
}

} // namespace tessaly
