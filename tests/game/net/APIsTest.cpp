#include "game/net/APIs.h"
#include "game/net/ApiTool.h"

#include <gtest/gtest.h>

#include "protocol/Codes.h"
#include "game/net/Crypto.h"
#include "NetTestServers.h"

namespace tessaly {
namespace {

using nlohmann::json;
using test::ApiServer;
using test::FrameServer;

// Runs the operations against a frame server on loopback, stepping a headless host until the
// reply is handed back on the main thread.
class APIsTest : public testing::Test {
protected:
    void SetUp() override {
        test::FreshDataFolder();
        TransportDriver::ResetLinkState();
        TransportDriver::SetServerAddress("127.0.0.1");
        TransportDriver::SetServerLink("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/tessaly/api/v1/");
        ClientIdentity::SetProvider([this] { return identity; });
        identity.userId = 42;
        identity.storedUserId = 42;
    }
    void TearDown() override {
        APIs::StopCountryRefresh();
        engine::Workers::Shutdown();
        ClientIdentity::SetProvider(nullptr);
    }

    // Starts a frame server that answers every request with `reply`.
    void Serve(std::string reply) {
        server = std::make_unique<FrameServer>([reply](const std::string&) { return FrameServer::Frame(reply); });
        TransportDriver::SetServerPort(server->port());
    }
    json SentRequest(std::size_t i = 0) { return json::parse(server->requests().at(i).substr(10)); }


    engine::HeadlessHost host;
    ClientIdentity identity;
    std::unique_ptr<FrameServer> server;
};

TEST_F(APIsTest, FreshEnvelopeOperationsSendTheirRequestCode) {
    struct Case {
        const char* name;
        std::function<void(APIs::OnReply)> run;
        std::int32_t request;
    };
    const Case cases[] = {
        {"GetListMusic", APIs::GetListMusic, Codes::REQUEST_GET_LIST_MUSIC},
        {"GetLatestUpdateInfo", APIs::GetLatestUpdateInfo, Codes::REQUEST_GET_LATEST_UPDATE_INFO},
        {"GetStoreProducts", APIs::GetStoreProducts, Codes::REQUEST_GET_STORE_PRODUCTS},
        {"registerGuestUser", APIs::registerGuestUser, Codes::REQUEST_REGISTER_GUEST_USER},
    };
    Serve(R"({"response":100,"message":"hi"})");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::optional<DataClass> reply;
        bool done = false;
        cases[i].run([&](std::optional<DataClass> r) {
            reply = std::move(r);
            done = true;
        });
        ASSERT_TRUE(host.StepUntil([&] { return done; }, 3000));
        ASSERT_TRUE(reply) << cases[i].name;
        EXPECT_EQ(reply->response, 100) << cases[i].name;
        json sent = SentRequest(i);
        EXPECT_EQ(sent["request"], cases[i].request) << cases[i].name;
        EXPECT_FALSE(sent.contains("subRequest")) << cases[i].name;
        EXPECT_EQ(sent["account"], json::parse(R"({"id":42})")) << cases[i].name;
    }
}

TEST_F(APIsTest, CatalogIsTheRepliesAssetsWhateverTheResponse) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::size_t> songs;
    };
    const Case cases[] = {
        {"refused but listed", R"({"response":-100,"assets":[{"name":"1"},{"name":"2"}]})", 2},
        {"empty list", R"({"response":100,"assets":[]})", 0},
        {"no assets", R"({"response":100})", std::nullopt},
    };
    for (const Case& c : cases) {
        Serve(c.reply);
        std::optional<std::vector<Asset>> catalog;
        bool done = false;
        APIs::GetAssetsCatalog([&](std::optional<std::vector<Asset>> list) {
            catalog = std::move(list);
            done = true;
        });
        ASSERT_TRUE(host.StepUntil([&] { return done; }, 3000));
        ASSERT_EQ(catalog.has_value(), c.songs.has_value()) << c.name;
        if (catalog) {
            EXPECT_EQ(catalog->size(), *c.songs) << c.name;
        }
        EXPECT_EQ(SentRequest()["request"], Codes::REQUEST_GET_ASSETS_DATA);
    }
}

TEST_F(APIsTest, PurchaseWithCoinsSendsTheStoredAccountAndOnlyTheSku) {
    ASSERT_TRUE(Crypto::SaveCredential(42, "cred-42", identity));
    Serve(R"({"response":100})");
    bool done = false;
    APIs::PurchaseWithCoins("x", [&](std::optional<DataClass>) { done = true; });
    ASSERT_TRUE(host.StepUntil([&] { return done; }, 3000));
    json sent = SentRequest();
    EXPECT_EQ(sent["request"], 1009);
    EXPECT_EQ(sent["subRequest"], 1116);
    EXPECT_EQ(sent["userID"], 42);
    EXPECT_EQ(sent["account"], json::parse(R"({"id":42,"credential":"cred-42"})"));
    EXPECT_EQ(sent["product"], json::parse(R"({"sku":"x"})"));
    EXPECT_EQ(sent["apiVersion"], 1) << "kept from the stored envelope";
}

TEST_F(APIsTest, VideoAdAvailabilityWithoutCredentialsFileStillAsks) {
    Serve(R"({"response":-100,"message":"later"})");
    std::optional<DataClass> reply;
    bool done = false;
    APIs::GetVideoAdAvailability([&](std::optional<DataClass> r) {
        reply = std::move(r);
        done = true;
    });
    ASSERT_TRUE(host.StepUntil([&] { return done; }, 3000));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message, "later");
    json sent = SentRequest();
    EXPECT_EQ(sent["request"], 1009);
    EXPECT_EQ(sent["subRequest"], 1056);
    EXPECT_FALSE(sent["account"].contains("credential"));
}

TEST_F(APIsTest, DownloadAssetNamesTheFileAndDecodesItsContent) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<Bytes> bytes;
        bool error;
    };
    const Case cases[] = {
        {"content", R"({"asset":{"name":"3","base64":"AAH/"}})", Bytes{0, 1, 255}, false},
        {"no base64", R"({"asset":{"name":"3"}})", std::nullopt, false},
        {"no asset", R"({"response":100})", std::nullopt, false},
        {"not base64", R"({"asset":{"base64":"@@@@"}})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        Serve(c.reply);
        APIs::Download got;
        bool done = false;
        APIs::downloadAsset("3", [&](APIs::Download d) {
            got = std::move(d);
            done = true;
        });
        ASSERT_TRUE(host.StepUntil([&] { return done; }, 3000));
        EXPECT_EQ(got.bytes, c.bytes) << c.name;
        EXPECT_EQ(!got.error.empty(), c.error) << c.name;
        json sent = SentRequest();
        EXPECT_EQ(sent["request"], 1042) << c.name;
        EXPECT_EQ(sent["asset"], json::parse(R"({"name":"3"})")) << c.name;
    }
}

TEST_F(APIsTest, NoServerGivesNullOnTheMainThread) {
    TransportDriver::SetServerPort(test::ClosedPort());
    bool done = false;
    std::optional<DataClass> reply = DataClass::Empty();
    APIs::registerGuestUser([&](std::optional<DataClass> r) {
        reply = std::move(r);
        done = true;
    });
    ASSERT_TRUE(host.StepUntil([&] { return done; }, 3000));
    EXPECT_FALSE(reply);
}

class CountryRefreshTest : public testing::Test {
protected:
    void SetUp() override {
        APIs::ResetCountryCode();
        APIs::SetCountryRefreshIntervalMs(20);
    }
    void TearDown() override {
        APIs::StopCountryRefresh();
        APIs::SetCountryCodeListener(nullptr);
    }
};

TEST_F(CountryRefreshTest, CodeIsStoredInUpperCaseAndRefreshedByOneChain) {
    std::atomic<int> lookups{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    ApiServer lookup([&](const ApiServer::Request&, httplib::Response& res) {
        int now = ++inFlight;
        int most = mostInFlight.load();
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(10));   // long enough for chains to overlap
        res.set_content(R"({"status":"success","countryCode":"de","query":"127.0.0.1"})", "application/json");
        --inFlight;
        ++lookups;
    });
    APIs::SetCountryLookupUrl(lookup.url("/json"));
    std::mutex mutex;
    std::vector<std::string> seen;
    APIs::SetCountryCodeListener([&](const std::string& code) {
        std::lock_guard lock(mutex);
        seen.push_back(code);
    });
    EXPECT_EQ(APIs::GetCountryCode(), "IR");
    APIs::RefreshCountryCode();
    for (int i = 0; i < 5; ++i) APIs::RefreshCountryCode();   // the chain is alive: no new one
    while (lookups.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(APIs::GetCountryCode(), "DE");
    EXPECT_TRUE(APIs::IsCountryRefreshRunning());
    APIs::StopCountryRefresh();
    EXPECT_FALSE(APIs::IsCountryRefreshRunning());
    EXPECT_EQ(lookup.requests().front().body, "json=");
    EXPECT_EQ(mostInFlight.load(), 1) << "one chain: the lookups come one after another";
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.front(), "DE");
}

TEST_F(CountryRefreshTest, DebugSwitchPrintsEachNewCode) {
    ApiServer lookup([](const ApiServer::Request&, httplib::Response& res) {
        res.set_content(R"({"countryCode":"se"})", "application/json");
    });
    APIs::SetCountryLookupUrl(lookup.url("/json"));
    test::LogCapture log;
    TransportDriver::SetDebug(true);
    APIs::RefreshCountryCode();
    while (APIs::GetCountryCode() != "SE") std::this_thread::sleep_for(std::chrono::milliseconds(5));
    APIs::StopCountryRefresh();
    TransportDriver::SetDebug(false);
    // Shown at the log's default level, not only to a listener that sees everything.
    EXPECT_NE(log.text(engine::LogLevel::Info).find("country_code set to : SE"), std::string::npos) << log.text();
}

TEST_F(CountryRefreshTest, ReplyWithoutCodeKeepsTheCodeAndTheChainGoesOn) {
    std::atomic<int> lookups{0};
    ApiServer lookup([&](const ApiServer::Request&, httplib::Response& res) {
        ++lookups;
        res.set_content(lookups.load() == 1 ? R"({"countryCode":"fr"})" : R"({"status":"fail"})", "application/json");
    });
    APIs::SetCountryLookupUrl(lookup.url("/json"));
    APIs::RefreshCountryCode();
    while (lookups.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(APIs::GetCountryCode(), "FR");
    EXPECT_TRUE(APIs::IsCountryRefreshRunning());
}

TEST_F(CountryRefreshTest, FailedLookupEndsTheChainAndALaterCallStartsANewOne) {
    APIs::SetCountryLookupUrl("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/json");
    APIs::RefreshCountryCode();
    while (APIs::IsCountryRefreshRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(APIs::GetCountryCode(), "IR");

    ApiServer lookup([](const ApiServer::Request&, httplib::Response& res) {
        res.set_content(R"({"countryCode":"nl"})", "application/json");
    });
    APIs::SetCountryLookupUrl(lookup.url("/json"));
    APIs::RefreshCountryCode();
    while (APIs::GetCountryCode() != "NL") std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(APIs::IsCountryRefreshRunning());
}

} // namespace
} // namespace tessaly

namespace tessaly {
namespace {

TEST_F(APIsTest, OperatorToolPrintsTheReplyWithTheCredentialMasked) {
    Serve(R"({"response":100,"account":{"id":7,"credential":"fresh-secret","gamerTag":"Guest7"}})");
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunApiTool("registerGuestUser"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("fresh-secret"), std::string::npos) << out;
    json printed = json::parse(out);
    EXPECT_EQ(printed["account"]["gamerTag"], "Guest7");
    EXPECT_EQ(printed["response"], 100);
    EXPECT_EQ(SentRequest()["request"], Codes::REQUEST_REGISTER_GUEST_USER);

    EXPECT_EQ(RunApiTool("downloadAsset:5"), 0);
    EXPECT_EQ(SentRequest(1)["asset"], json::parse(R"({"name":"5"})"));
    EXPECT_EQ(RunApiTool("downloadAsset"), 2);
    EXPECT_EQ(RunApiTool("NoSuchOperation"), 2);

    TransportDriver::SetServerPort(test::ClosedPort());
    EXPECT_EQ(RunApiTool("GetAssetsCatalog"), 1);
}

} // namespace
} // namespace tessaly
