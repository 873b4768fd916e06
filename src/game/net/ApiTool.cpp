#include "game/net/ApiTool.h"

#include <cstdio>
#include <functional>
#include <optional>

#include "engine/platform/Log.h"
#include "game/net/APIs.h"
#include "protocol/Codes.h"
#include "game/net/TransportDriver.h"

namespace tessaly {
namespace {

struct Operation {
    const char* name;
    bool takesArgument;
    std::function<DataClass(const std::string& argument, const ClientIdentity& identity)> build;
};

const Operation kOperations[] = {
    {"GetListMusic", false, [](const std::string&, const ClientIdentity& id) {
         return APIs::FreshRequest(Codes::REQUEST_GET_LIST_MUSIC, id); }},
    {"GetAssetsCatalog", false, [](const std::string&, const ClientIdentity& id) {
         return APIs::FreshRequest(Codes::REQUEST_GET_ASSETS_DATA, id); }},
    {"GetLatestUpdateInfo", false, [](const std::string&, const ClientIdentity& id) {
         return APIs::FreshRequest(Codes::REQUEST_GET_LATEST_UPDATE_INFO, id); }},
    {"GetStoreProducts", false, [](const std::string&, const ClientIdentity& id) {
         return APIs::FreshRequest(Codes::REQUEST_GET_STORE_PRODUCTS, id); }},
    {"registerGuestUser", false, [](const std::string&, const ClientIdentity& id) {
         return APIs::FreshRequest(Codes::REQUEST_REGISTER_GUEST_USER, id); }},
    {"GetVideoAdAvailability", false, [](const std::string&, const ClientIdentity& id) {
         return APIs::CredentialsRequest(Codes::REQUEST_GET_VIDEO_AD_AVAILABILITY, id); }},
    {"PurchaseWithCoins", true, [](const std::string& sku, const ClientIdentity& id) {
         return APIs::PurchaseWithCoinsRequest(sku, id); }},
    {"downloadAsset", true, [](const std::string& asset, const ClientIdentity& id) {
         return APIs::DownloadAssetRequest(asset, id); }},
};

void PrintNames() {
    std::fputs("operations:", stderr);
    for (const Operation& op : kOperations) std::fprintf(stderr, " %s%s", op.name, op.takesArgument ? ":ARG" : "");
    std::fputs("\n", stderr);
}

} // namespace

int RunApiTool(const std::string& name) {
    const std::size_t colon = name.find(':');
    const std::string operation = name.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : name.substr(colon + 1);
    const Operation* found = nullptr;
    for (const Operation& op : kOperations) {
        if (operation == op.name) found = &op;
    }
    if (!found || (found->takesArgument && colon == std::string::npos)) {
        std::fprintf(stderr, "tessaly --api: unknown operation or missing argument: %s\n", name.c_str());
        PrintNames();
        return 2;
    }

    const DataClass request = found->build(argument, ClientIdentity::Current());
    // One attempt, blocking on this thread: the tool has no frame loop to hand results back to.
    std::optional<DataClass> reply = TransportDriver::Exchange<DataClass>(request);
    if (!reply) {
        const auto settings = TransportDriver::GetSettings();
        std::fprintf(stderr, "tessaly --api %s: no reply from %s:%d or %s\n", name.c_str(),
                     settings.serverAddress.c_str(), settings.serverPort, settings.serverLink.c_str());
        return 1;
    }
    std::optional<std::string> text = JsonHelper::GetString(*reply);
    std::printf("%s\n", engine::Log::MaskCredentials(text.value_or("null")).c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace tessaly
