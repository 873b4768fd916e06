#include "game/net/ClientIdentity.h"

#include <mutex>

namespace tessaly {
namespace {
std::mutex gMutex;
std::function<ClientIdentity()> gProvider;
} // namespace

ClientIdentity ClientIdentity::Current() {
    std::function<ClientIdentity()> provider;
    {
        std::lock_guard lock(gMutex);
        provider = gProvider;
    }
    return provider ? provider() : ClientIdentity{};
}

void ClientIdentity::SetProvider(std::function<ClientIdentity()> provider) {
    std::lock_guard lock(gMutex);
    gProvider = std::move(provider);
}

} // namespace tessaly
