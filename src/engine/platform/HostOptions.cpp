#include "engine/platform/HostOptions.h"

#include <cstdlib>
#include <mutex>

namespace engine {
namespace {
std::mutex gMutex;
HostOptions gOptions;
} // namespace

void HostOptions::Set(HostOptions options) {
    std::lock_guard lock(gMutex);
    gOptions = std::move(options);
}

HostOptions HostOptions::Get() {
    std::lock_guard lock(gMutex);
    return gOptions;
}

std::string HostOptions::Variable(const std::string& name) {
    if (name.empty()) return {};
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

} // namespace engine
