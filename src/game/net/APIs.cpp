#include "game/net/APIs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/platform/Log.h"
#include "protocol/Codes.h"
#include "game/net/Crypto.h"
#include "game/net/IpApiData.h"
#include "game/net/JsonHelper.h"
#include "game/net/TransportDriver.h"

namespace tessaly {
namespace {

void SendFresh(std::int32_t request, APIs::OnReply done) {
    TransportDriver::GetData<DataClass>(APIs::FreshRequest(request, ClientIdentity::Current()), std::move(done));
}

// The identity is read here, on the main thread; the file is read on the worker.
void SendWithCredentials(std::function<DataClass(const ClientIdentity&)> build, APIs::OnReply done) {
    ClientIdentity identity = ClientIdentity::Current();
    TransportDriver::GetData<DataClass>([build = std::move(build), identity] { return build(identity); },
                                        std::move(done));
}

// The country refresh chain: one thread at most, woken early when the game closes.
struct CountryRefresh {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool alive = false;      // the chain's thread runs
    bool stopping = false;
    int intervalMs = APIs::COUNTRY_REFRESH_MS;
    std::string url = "http://127.0.0.1:8080/tessaly/country/";
    std::string code = "IR";
    std::function<void(const std::string&)> listener;

    ~CountryRefresh() { Stop(); }

    void Stop() {
        std::thread finished;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            finished = std::move(thread);
        }
        wake.notify_all();
        if (finished.joinable()) finished.join();
        std::lock_guard lock(mutex);
        stopping = false;
    }

    void Run();
};

CountryRefresh& Refresh() {
    static CountryRefresh refresh;
    return refresh;
}

// One lookup; false when the exchange itself failed (the chain then ends).
bool LookUpCountry(CountryRefresh& r) {
    std::string url;
    {
        std::lock_guard lock(r.mutex);
        url = r.url;
    }
    TransportDriver::HttpReply reply = TransportDriver::HttpPost(url, std::nullopt);
    if (!reply.ok) {
        engine::Log::Warning("country lookup failed: " + reply.error);
        return false;
    }
    auto data = JsonHelper::GetObject<IpApiData>(reply.text);
    if (!data || !data->countryCode) return true;   // keeps the code; tries again later
    std::string code = *data->countryCode;
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard lock(r.mutex);
        r.code = code;
        listener = r.listener;
    }
    if (listener) listener(code);
    // Printed whenever the debug switch is on, so at a level the log shows by default.
    if (TransportDriver::IsDebug()) engine::Log::Info("country_code set to : " + code);
    return true;
}

void CountryRefresh::Run() {
    for (;;) {
        bool ok = LookUpCountry(*this);
        std::unique_lock lock(mutex);
        if (!ok || stopping) break;
        wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return stopping; });
        if (stopping) break;
    }
    std::lock_guard lock(mutex);
    alive = false;
}

} // namespace

DataClass APIs::FreshRequest(std::int32_t request, const ClientIdentity& identity) {
    DataClass data(identity);
    data.request = request;
    return data;
}

DataClass APIs::CredentialsRequest(std::int32_t subRequest, const ClientIdentity& identity) {
    DataClass data = Crypto::LoadCredentials(identity);
    data.request = Codes::REQUEST_AUTHENTICATE_SESSION;
    data.subRequest = subRequest;
    return data;
}

DataClass APIs::PurchaseWithCoinsRequest(const std::string& sku, const ClientIdentity& identity) {
    DataClass data = CredentialsRequest(Codes::REQUEST_PURCHASE_WITH_COINS, identity);
    data.product = Product{};
    data.product->sku = sku;
    return data;
}

DataClass APIs::DownloadAssetRequest(const std::string& assetName, const ClientIdentity& identity) {
    DataClass data = FreshRequest(Codes::REQUEST_DOWNLOAD_ASSET, identity);
    data.asset = Asset{};
    data.asset->name = assetName;
    return data;
}

void APIs::GetListMusic(OnReply done) { SendFresh(Codes::REQUEST_GET_LIST_MUSIC, std::move(done)); }

void APIs::GetAssetsCatalog(std::function<void(std::optional<std::vector<Asset>>)> done) {
    SendFresh(Codes::REQUEST_GET_ASSETS_DATA, [done = std::move(done)](std::optional<DataClass> reply) {
        if (done) done(reply ? std::move(reply->assets) : std::nullopt);
    });
}

void APIs::GetLatestUpdateInfo(OnReply done) {
    SendFresh(Codes::REQUEST_GET_LATEST_UPDATE_INFO, std::move(done));
}

void APIs::GetStoreProducts(OnReply done) { SendFresh(Codes::REQUEST_GET_STORE_PRODUCTS, std::move(done)); }

void APIs::registerGuestUser(OnReply done) { SendFresh(Codes::REQUEST_REGISTER_GUEST_USER, std::move(done)); }

void APIs::GetVideoAdAvailability(OnReply done) {
    SendWithCredentials([](const ClientIdentity& identity) {
        return CredentialsRequest(Codes::REQUEST_GET_VIDEO_AD_AVAILABILITY, identity);
    }, std::move(done));
}

void APIs::PurchaseWithCoins(std::string sku, OnReply done) {
    SendWithCredentials([sku = std::move(sku)](const ClientIdentity& identity) {
        return PurchaseWithCoinsRequest(sku, identity);
    }, std::move(done));
}

APIs::Download APIs::DecodeDownload(const std::optional<DataClass>& reply) {
    Download result;
    if (!reply || !reply->asset || !reply->asset->base64) return result;
    try {
        result.bytes = JsonHelper::DecodeBase64(*reply->asset->base64);
    } catch (const JsonError& e) {
        result.error = e.what();
    }
    return result;
}

void APIs::downloadAsset(std::string assetName, std::function<void(Download)> done) {
    TransportDriver::GetData<DataClass>(DownloadAssetRequest(assetName, ClientIdentity::Current()),
                                        [done = std::move(done)](std::optional<DataClass> reply) {
                                            if (done) done(DecodeDownload(reply));
                                        });
}

void APIs::RefreshCountryCode() {
    CountryRefresh& r = Refresh();
    std::thread finished;
    {
        std::lock_guard lock(r.mutex);
        if (r.alive || r.stopping) return;
        finished = std::move(r.thread);   // a chain that ended on a failed lookup
    }
    if (finished.joinable()) finished.join();
    std::lock_guard lock(r.mutex);
    if (r.alive || r.stopping || r.thread.joinable()) return;
    r.alive = true;
    r.thread = std::thread([&r] { r.Run(); });
}

void APIs::StopCountryRefresh() { Refresh().Stop(); }

bool APIs::IsCountryRefreshRunning() {
    std::lock_guard lock(Refresh().mutex);
    return Refresh().alive;
}

std::string APIs::GetCountryCode() {
    std::lock_guard lock(Refresh().mutex);
    return Refresh().code;
}

void APIs::SetCountryCodeListener(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(Refresh().mutex);
    Refresh().listener = std::move(listener);
}

void APIs::SetCountryLookupUrl(std::string url) {
    std::lock_guard lock(Refresh().mutex);
    Refresh().url = std::move(url);
}

std::string APIs::GetCountryLookupUrl() {
    std::lock_guard lock(Refresh().mutex);
    return Refresh().url;
}

void APIs::SetCountryRefreshIntervalMs(int ms) {
    std::lock_guard lock(Refresh().mutex);
    Refresh().intervalMs = ms;
}

void APIs::ResetCountryCode() {
    std::lock_guard lock(Refresh().mutex);
    Refresh().code = "IR";
}

} // namespace tessaly
