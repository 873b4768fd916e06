// Feeds arbitrary request bodies to the server's request handling, as both links hand them over:
// every body gets one reply, a JSON object with a response code (-100 for a body that is not a
// request), never a crash, and no reply carries a file from outside the content folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "ServerFixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    using fuzz::Check;
    bool malformed = false;
    const std::string reply = tessaly::fuzz::ServerFixture::Shared().Answer(fuzz::Text(data, size), malformed);
    nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    Check(j.is_object() && j.contains("response") && j["response"].is_number_integer());
    if (malformed) Check(j["response"] == server::Api::RESPONSE_NOK);
    // The file outside is never sent, whatever name the request gives (its Base64 in the reply;
    // unless the request itself carries that text, which a reply may echo).
    const std::string secret = "bm90IGZvciB0aGUgZ2FtZQ";
    if (fuzz::Text(data, size).find(secret) == std::string::npos) Check(reply.find(secret) == std::string::npos);
    return 0;
}
