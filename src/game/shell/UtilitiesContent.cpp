// The song files' side of the toolbox: where the content server is, the connectivity probe and
// the song audio's digest check against the game server.
#include <mutex>
#include <utility>

#include "engine/platform/Http.h"
#include "engine/platform/Log.h"
#include "engine/routine/MainThread.h"
#include "engine/routine/Routine.h"
#include "engine/routine/Workers.h"
#include "protocol/Codes.h"
#include "game/net/DataClass.h"
#include "game/net/TransportDriver.h"
#include "game/shell/Utilities.h"
#include "game/state/Config.h"

namespace tessaly {

namespace {

struct ContentSettings {
    std::mutex mutex;
    std::string base = Config::CONTENT_LINK;
    std::string probe = Config::CONNECTIVITY_PROBE_LINK;
};

ContentSettings& Settings() {
    static ContentSettings settings;
    return settings;
}

constexpr long PROBE_CONNECT_TIMEOUT_MS = 5000;
constexpr long PROBE_TRANSFER_TIMEOUT_MS = 10000;

engine::Routine SoundHash(DataClass request, std::string cachedFile, std::function<void(std::int32_t)> done) {
    // A named awaiter: GCC 12 mishandles the lifetime of a temporary one holding a capture.
    auto work = engine::OnWorker([request = std::move(request), cachedFile = std::move(cachedFile)] {
        std::optional<DataClass> reply = TransportDriver::Exchange<DataClass>(request);
        std::optional<Bytes> local = Utilities::GetMd5Hash(cachedFile);
        return std::pair{std::move(reply), std::move(local)};
    });
    auto [reply, local] = co_await work;
    std::int32_t result = Utilities::SOUND_HASH_NONE;
    if (reply && reply->file && reply->file->md5) {
        if (local && *local == *reply->file->md5) {
            engine::Log::Info("receivedData.file.md5.SequenceEqual(cachedAssetHash)");
            result = Utilities::SOUND_HASH_EQUAL;
        } else {
            result = Utilities::SOUND_HASH_DIFFERENT;
        }
    }
    if (done) done(result);
}

} // namespace

std::string Utilities::ContentBase() {
    std::lock_guard lock(Settings().mutex);
    return Settings().base;
}

std::string Utilities::ContentHost() {
    std::string host = ContentBase();
    if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

void Utilities::SetContentBase(std::string base) {
    if (!base.empty() && base.back() != '/') base += '/';
    std::lock_guard lock(Settings().mutex);
    Settings().base = std::move(base);
}

std::string Utilities::ProbeUrl() {
    std::lock_guard lock(Settings().mutex);
    return Settings().probe.empty() ? std::string(Config::CONNECTIVITY_PROBE_LINK) : Settings().probe;
}

void Utilities::SetProbeUrl(std::string url) {
    std::lock_guard lock(Settings().mutex);
    Settings().probe = std::move(url);
}

engine::Routine Utilities::CheckInternetConnection(std::function<void(bool)> action) {
    // A named awaiter: a lambda with captures made inside the co_await expression is destroyed
    // twice by this compiler.
    auto probe = engine::OnWorker(std::function<bool()>([url = ProbeUrl()] {
        engine::HttpOptions options;
        options.connectTimeoutMs = PROBE_CONNECT_TIMEOUT_MS;
        options.transferTimeoutMs = PROBE_TRANSFER_TIMEOUT_MS;
        engine::HttpResult r = engine::Http::Get(url, options);
        const bool online = r.ok && !r.body.empty();
        if (!online) engine::Log::Info("Connectivity probe " + url + ": offline (" + (r.ok ? "empty body" : r.error) + ")");
        return online;
    }));
    const bool online = co_await probe;
    if (action) action(online);
}

void Utilities::GetGameSoundHash(const std::string& nameMusic, const std::string& cachedFile,
                                 std::function<void(std::int32_t)> done) {
    DataClass request(ClientIdentity::Current());
    request.request = Codes::REQUEST_GET_FILE_HASH;
    FileClass file;
    file.name = ContentHost() + "/tessaly/sound/" + nameMusic;
    request.file = std::move(file);
    engine::StartRoutine(SoundHash(std::move(request), cachedFile, std::move(done)));
}

} // namespace tessaly
