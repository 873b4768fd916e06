// Every request code over both links, each checked as the game reads the reply.
#include <functional>

#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

// Drives a running server with JSON requests and checks the replies. Each TEST_P runs once per
// Link, which decides whether Exchange uses the socket or the HTTP helper. A test calls Start()
// first, then Register for a guest whose id and credential go back in the account object of later
// requests; those carry code 1009 with the action in subRequest. The TEST_F tests at the end use
// the plain fixture, because they cross from one link to the other or restart the server.
enum class Link { Socket, Http };

json Exchange(Link link, int socketPort, int httpPort, const json& request) {
    return link == Link::Socket ? SocketExchange(socketPort, request) : HttpExchange(httpPort, request);
}

class ApiTest : public ServerFixture, public ::testing::WithParamInterface<Link> {
protected:
    json Ask(const json& request) { return Exchange(GetParam(), SocketPort(), HttpPort(), request); }
    // A fresh guest: its id and credential.
    json Register() {
        json reply = Ask({{"request", 1063}, {"apiVersion", 1}, {"appName", "Tessaly"}, {"platform", "Android"}});
        // An EXPECT, as gtest's fatal assertions need a void function. If the reply has no
        // account, operator[] below adds a null member and the caller goes on with a null guest.
        EXPECT_EQ(reply.value("response", 0), 100) << reply.dump();
        return reply["account"];
    }
};

TEST_P(ApiTest, AnswersEveryRequestCode) {
    Start();
    json guest = Register();
    ASSERT_TRUE(guest.contains("id") && guest.contains("credential") && guest.contains("gamerTag")) << guest.dump();
    json session = {{"id", guest["id"]}, {"credential", guest["credential"]}};

    struct Case {
        const char* name;
        json request;
        // A std::function and not a plain function pointer, because some checks capture this to
        // reach audio1. A failed ASSERT inside a check ends that check alone, and the loop goes on
        // to the next case.
        std::function<void(const json&)> check;
    };
    const Case cases[] = {
        {"music list", {{"request", 10}},
         [](const json& r) {
             EXPECT_EQ(r["response"], 100);
             ASSERT_EQ(r["assets"].size(), 2u);
             EXPECT_EQ(r["assets"][0]["name"], "1");
         }},
        {"update info", {{"request", 1000}},
         [](const json& r) {
             EXPECT_EQ(r["response"], 100);
             EXPECT_EQ(r["updateInfo"]["version"], 90);
             EXPECT_EQ(r["updateInfo"]["changes"], "New songs");
             EXPECT_EQ(r["updateInfo"]["isForce"], true);
         }},
        {"catalog", {{"request", 1041}},
         [this](const json& r) {
             EXPECT_EQ(r["response"], 100);
             ASSERT_EQ(r["assets"].size(), 2u);
             const json& one = r["assets"][0];
             EXPECT_EQ(one["name"], "1");
             EXPECT_EQ(one["type"], "Music");
             EXPECT_EQ(one["metaData"]["count"], 667);
             EXPECT_EQ(one["metaData"]["speedB"], 1350);
             EXPECT_EQ(one["metaData"]["countB"], 700);
             EXPECT_EQ(one["metaData"]["timeArriveB"], 800);
             EXPECT_EQ(one["md5"], Md5Base64(audio1));
             EXPECT_EQ(r["assets"][1]["name"], "2");
             EXPECT_EQ(r["assets"][1]["metaData"]["valueCurrency"], 10);
         }},
        {"store products", {{"request", 40000}},
         [](const json& r) {
             EXPECT_EQ(r["response"], 100);
             ASSERT_EQ(r["products"].size(), 5u);
             EXPECT_EQ(r["products"][0]["id"], 154);
             EXPECT_EQ(r["products"][0]["category"], "video_ad");
             EXPECT_EQ(r["products"][0]["coins"], 5);
             EXPECT_EQ(r["products"][1]["sku"], "tessaly_consumable_coin_120");
             // Compared as text because the library takes 10 and 10.0 as equal numbers; dump()
             // tells them apart, and would show quotes around a string.
             EXPECT_EQ(r["products"][1]["price"].dump(), "10.0");
             EXPECT_EQ(r["products"][3]["coins"], 15000);
             EXPECT_EQ(r["products"][4]["name"], "Extra");
         }},
        {"video availability", {{"request", 1009}, {"subRequest", 1056}, {"account", session}},
         [](const json& r) { EXPECT_EQ(r["response"], 100) << r.dump(); }},
        {"purchase with coins",
         {{"request", 1009}, {"subRequest", 1116}, {"account", session}, {"product", {{"sku", "tessaly_consumable_coin_120"}}}},
         [](const json& r) {
             EXPECT_EQ(r["response"], 100) << r.dump();
             // A guest starts with 0 coins, so exactly 100 means that the sku gave 100, not the
             // 120 in its name, and that the 1056 request sent earlier for this guest added none.
             EXPECT_EQ(r["account"]["coins"], 100);
         }},
        {"purchase beyond the gems",
         {{"request", 1009}, {"subRequest", 1116}, {"account", session}, {"product", {{"sku", "tessaly_consumable_coin_15000"}}}},
         [](const json& r) {
             EXPECT_EQ(r["response"], -100);
             EXPECT_TRUE(r["message"].is_string());
         }},
        {"file hash", {{"request", 1125}, {"file", {{"name", "127.0.0.1:8080/tessaly/sound/Music-1.mp3"}}}},
         [this](const json& r) {
             EXPECT_EQ(r["response"], 100);
             // The name asked for has a host and port in front of the path, and must still lead to
             // the song file.
             EXPECT_EQ(r["file"]["md5"], Md5Base64(audio1));
             EXPECT_EQ(r["file"]["size"], 3000);
         }},
        {"download asset", {{"request", 1042}, {"asset", {{"name", "1"}}}},
         [this](const json& r) {
             EXPECT_EQ(r["response"], 100);
             std::string b64 = r["asset"]["base64"];
             std::string decoded(b64.size(), '\0');
             // Base64 turns 3000 bytes into 4000 characters without padding, so decoding gives
             // exactly 3000 back. EVP_DecodeBlock returns -1 on malformed text, hence the test on
             // n before the bytes are compared.
             int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
             ASSERT_GE(n, 3000);
             EXPECT_EQ(decoded.substr(0, 3000), audio1);
         }},
        {"unknown code", {{"request", 4242}},
         [](const json& r) {
             EXPECT_EQ(r["response"], -100);
             EXPECT_TRUE(r["message"].is_string());
         }},
        {"unknown authenticated code", {{"request", 1009}, {"subRequest", 4242}, {"account", session}},
         [](const json& r) { EXPECT_EQ(r["response"], -100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json reply = Ask(c.request);
        // Unlike an ASSERT inside a check, this one ends the whole test, since the checks index
        // the reply as an object.
        ASSERT_TRUE(reply.is_object()) << "no reply";
        c.check(reply);
    }
}

TEST_P(ApiTest, RegistrationGivesANewGuestEachTime) {
    Start();
    json a = Register();
    json b = Register();
    EXPECT_NE(a["id"], b["id"]);
    EXPECT_NE(a["credential"], b["credential"]);
    EXPECT_GE(a["credential"].get<std::string>().size(), 32u);
    // The tag is built from the id: guest 7 is Guest7.
    EXPECT_EQ(a["gamerTag"], "Guest" + std::to_string(a["id"].get<int>()));
}

TEST_P(ApiTest, AuthenticatedRequestsNeedTheGuestsOwnCredential) {
    Start();
    json a = Register();
    json b = Register();
    struct Case {
        const char* name;
        json account;
        int response;
    };
    // The other guest's credential is itself valid, so its refusal shows that a credential is
    // matched against the id sent with it. A number in place of the string must bring an ordinary
    // failure reply too.
    const Case cases[] = {
        {"own credential", {{"id", a["id"]}, {"credential", a["credential"]}}, 100},
        {"credential in another letter case of the member name", {{"ID", a["id"]}, {"Credential", a["credential"]}}, 100},
        {"wrong credential", {{"id", a["id"]}, {"credential", "0123456789abcdef"}}, -100},
        {"another guest's credential", {{"id", a["id"]}, {"credential", b["credential"]}}, -100},
        {"no credential", {{"id", a["id"]}}, -100},
        {"empty credential", {{"id", a["id"]}, {"credential", ""}}, -100},
        {"unknown account", {{"id", 999999}, {"credential", a["credential"]}}, -100},
        {"credential of the wrong type", {{"id", a["id"]}, {"credential", 12345}}, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each accepted 1056 counts towards the fixture's 3 videos an hour. The two accepted cases
        // here fit, with room for one more; a further one for this guest would be refused by the
        // limit.
        json reply = Ask({{"request", 1009}, {"subRequest", 1056}, {"account", c.account}});
        EXPECT_EQ(reply.value("response", 0), c.response) << reply.dump();
        if (c.response == -100) {
            EXPECT_TRUE(reply["message"].is_string());
        }
    }
    json noAccount = Ask({{"request", 1009}, {"subRequest", 1056}});
    EXPECT_EQ(noAccount.value("response", 0), -100);
}

TEST_P(ApiTest, VideosBeyondTheHourlyLimitAreRefused) {
    Start();   // the fixture allows 3 videos an hour
    json a = Register();
    json b = Register();
    json asA = {{"request", 1009}, {"subRequest", 1056}, {"account", {{"id", a["id"]}, {"credential", a["credential"]}}}};
    // Videos 1 to 3 use up the hour's allowance, so the same request sent a fourth time is refused
    // although its credential is right.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(asA).value("response", 0), 100) << "video " << i + 1;
    json refused = Ask(asA);
    EXPECT_EQ(refused.value("response", 0), -100);
    EXPECT_TRUE(refused["message"].is_string());
    // The limit is per account.
    json asB = {{"request", 1009}, {"subRequest", 1056}, {"account", {{"id", b["id"]}, {"credential", b["credential"]}}}};
    EXPECT_EQ(Ask(asB).value("response", 0), 100);
}

// The last argument names the runs, as in Links/ApiTest.AnswersEveryRequestCode/Socket; without it
// they would end in /0 and /1. gtest needs these names to be unique.
INSTANTIATE_TEST_SUITE_P(Links, ApiTest, ::testing::Values(Link::Socket, Link::Http),
                         [](const auto& info) { return info.param == Link::Socket ? "Socket" : "Http"; });

TEST_F(ServerFixture, ACredentialFromOneLinkWorksOnTheOther) {
    Start();
    json guest = HttpExchange(HttpPort(), {{"request", 1063}})["account"];
    json reply = SocketExchange(SocketPort(), {{"request", 1009}, {"subRequest", 1056},
                                               {"account", {{"id", guest["id"]}, {"credential", guest["credential"]}}}});
    EXPECT_EQ(reply.value("response", 0), 100);
}

TEST_F(ServerFixture, AccountsOutliveTheServerAndOnlyAHashIsStored) {
    Start();
    json guest = SocketExchange(SocketPort(), {{"request", 1063}})["account"];
    std::string credential = guest["credential"];
    // The first server has to be gone before the second Start(), so that the account can only come
    // from the data folder and not from memory.
    server.reset();
    Start();
    json reply = SocketExchange(SocketPort(), {{"request", 1009}, {"subRequest", 1056},
                                               {"account", {{"id", guest["id"]}, {"credential", credential}}}});
    EXPECT_EQ(reply.value("response", 0), 100);
    // Stopped again so that the files are read in their final state.
    server.reset();
    for (const auto& entry : fs::directory_iterator(options.data)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // SQLite keeps text as plain bytes, so a credential stored as it is would be found here,
        // in the database or in a file beside it.
        EXPECT_EQ(bytes.find(credential), std::string::npos) << entry.path();
    }
}

} // namespace
} // namespace tessaly::server::test
