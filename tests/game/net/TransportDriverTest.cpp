#include "game/net/TransportDriver.h"

#include <gtest/gtest.h>

#include "protocol/Codes.h"
#include "NetTestServers.h"
#include "engine/routine/Time.h"

namespace tessaly {
namespace {

using test::ApiServer;
using test::FrameServer;

// An in-memory stream that hands out at most `chunk` bytes per read.
TransportDriver::ReadSome MemoryStream(std::string bytes, std::size_t chunk = 1 << 20) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto at = std::make_shared<std::size_t>(0);
    return [data, at, chunk](char* buffer, std::size_t size, std::string&) -> long {
        std::size_t n = std::min({size, chunk, data->size() - *at});
        std::memcpy(buffer, data->data() + *at, n);
        *at += n;
        return static_cast<long>(n);
    };
}

std::string Header(std::initializer_list<int> digits) {
    std::string h;
    for (int d : digits) h += static_cast<char>(d);
    return h;
}

class TransportDriverTest : public testing::Test {
protected:
    void SetUp() override {
        TransportDriver::ResetLinkState();
        TransportDriver::SetServerAddress("127.0.0.1");
        TransportDriver::SetServerPort(test::ClosedPort());
        TransportDriver::SetServerLink("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/tessaly/api/v1/");
    }
    void TearDown() override { engine::Workers::Shutdown(); }

    static DataClass Request(std::int32_t code = Codes::REQUEST_GET_ASSETS_DATA) {
        ClientIdentity id;
        id.userId = 42;
        DataClass d(id);
        d.request = code;
        return d;
    }
};

TEST_F(TransportDriverTest, FrameHeaderHoldsDigitValues) {
    EXPECT_EQ(TransportDriver::FrameHeader(1234), Header({0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(TransportDriver::FrameHeader(0), std::string(10, '\0'));
    EXPECT_EQ(TransportDriver::FrameHeader(10485760), Header({0, 0, 1, 0, 4, 8, 5, 7, 6, 0}));
}

TEST_F(TransportDriverTest, FrameReaderCases) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t chunk;
        std::optional<std::string> text;
        std::string error;
    };
    const std::string body = "{\"message\":\"سلام\"}";
    const Case cases[] = {
        {"whole frame", TransportDriver::FrameHeader(body.size()) + body, 1 << 20, body, ""},
        {"one byte per read", TransportDriver::FrameHeader(body.size()) + body, 1, body, ""},
        {"zero length", std::string(10, '\0'), 1 << 20, std::string(), ""},
        {"length above 10 MiB", Header({0, 0, 1, 0, 4, 8, 5, 7, 6, 1}), 1 << 20, std::nullopt, "DamagedData"},
        {"bytes above 9 weigh by position", Header({255, 255, 255, 255, 255, 255, 255, 255, 255, 255}), 1 << 20,
         std::nullopt, "DamagedData"},
        {"end of stream after the header", TransportDriver::FrameHeader(5), 1 << 20, std::nullopt, "EOF"},
        {"end of stream in the body", TransportDriver::FrameHeader(5) + "ab", 1 << 20, std::nullopt, "EOF"},
        {"end of stream in the header", Header({0, 0, 0}), 1 << 20, std::nullopt, "EOF"},
        {"nothing at all", "", 1 << 20, std::nullopt, "EOF"},
    };
    for (const Case& c : cases) {
        auto read = TransportDriver::SocketReadInsecure(MemoryStream(c.bytes, c.chunk));
        EXPECT_EQ(read.text, c.text) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
    }
    auto failing = TransportDriver::SocketReadInsecure([](char*, std::size_t, std::string& error) -> long {
        error = "receive: timed out";
        return -1;
    });
    EXPECT_FALSE(failing.text);
    EXPECT_EQ(failing.error, "receive: timed out");
}

TEST_F(TransportDriverTest, LinkChoiceFollowsRecentFailures) {
    struct Case {
        const char* name;
        std::int32_t link;
        std::int32_t socketFailures;
        std::int64_t socketAgeMs;
        std::int32_t httpFailures;
        std::int64_t httpAgeMs;
        std::int32_t chosen;
        std::int32_t socketAfter;
        std::int32_t httpAfter;
    };
    const std::int32_t S = TransportDriver::LINK_SOCKET, H = TransportDriver::LINK_HTTP;
    const Case cases[] = {
        {"5 socket failures, 200000 ms old", S, 5, 200000, 3, 0, S, 5, 3},
        {"6 socket failures, 200000 ms old", S, 6, 200000, 3, 0, H, 6, 0},
        {"6 socket failures, 299999 ms old", S, 6, 299999, 3, 0, H, 6, 0},
        {"6 socket failures, 300000 ms old", S, 6, 300000, 3, 0, S, 0, 3},
        {"http mode, 5 http failures, 200000 ms old", H, 4, 0, 5, 200000, H, 4, 5},
        {"http mode, 6 http failures, 200000 ms old", H, 4, 0, 6, 200000, S, 0, 6},
        {"http mode, 6 http failures, 300000 ms old", H, 4, 0, 6, 300000, H, 4, 0},
        {"unknown link", 7, 9, 0, 9, 0, S, 9, 9},
    };
    const std::int64_t now = 10'000'000;
    for (const Case& c : cases) {
        TransportDriver::DEFAULT_LINK = c.link;
        TransportDriver::socketTimeouts = c.socketFailures;
        TransportDriver::lastSocketTimeout = now - c.socketAgeMs;
        TransportDriver::httpTimeouts = c.httpFailures;
        TransportDriver::lastHttpTimeout = now - c.httpAgeMs;
        EXPECT_EQ(TransportDriver::findBestLink(now), c.chosen) << c.name;
        EXPECT_EQ(TransportDriver::socketTimeouts.load(), c.socketAfter) << c.name;
        EXPECT_EQ(TransportDriver::httpTimeouts.load(), c.httpAfter) << c.name;
    }
}

TEST_F(TransportDriverTest, SocketCarriesPersianTextAsUtf8AfterTheHeader) {
    FrameServer server([](const std::string&) { return FrameServer::Frame(R"({"response":100,"message":"خوش آمدید"})"); });
    TransportDriver::SetServerPort(server.port());
    DataClass request = Request();
    request.message = "سلام";
    auto reply = TransportDriver::Exchange<DataClass>(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->response, 100);
    EXPECT_EQ(reply->message, "خوش آمدید");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string frame = server.requests()[0];
    const std::string json = *JsonHelper::GetString(request);
    EXPECT_EQ(frame, TransportDriver::FrameHeader(json.size()) + json);
    EXPECT_NE(frame.find("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"), std::string::npos) << "UTF-8 bytes of the greeting";
    EXPECT_EQ(TransportDriver::socketTimeouts.load(), 0);
    EXPECT_EQ(TransportDriver::DEFAULT_LINK.load(), TransportDriver::LINK_SOCKET);
}

TEST_F(TransportDriverTest, HttpPostsJsonEqualsTheEnvelopeAsUtf8) {
    ApiServer http([](const ApiServer::Request&, httplib::Response& res) {
        res.set_content(R"({"response":100})", "application/json");
    });
    TransportDriver::SetServerLink(http.url());
    DataClass request = Request();
    request.message = "سلام";
    auto reply = TransportDriver::GetDataByHttp<DataClass>(http.url(), request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->response, 100);
    ASSERT_EQ(http.requests().size(), 1u);
    const auto got = http.requests()[0];
    EXPECT_EQ(got.path, "/tessaly/api/v1/");
    EXPECT_EQ(got.contentType, "application/json");
    EXPECT_EQ(got.body, "json=" + *JsonHelper::GetString(request));
    EXPECT_NE(got.body.find("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"), std::string::npos);

    auto bare = TransportDriver::HttpPost(http.url(), std::nullopt);
    EXPECT_TRUE(bare.ok);
    EXPECT_EQ(http.requests().back().body, "json=");
}

TEST_F(TransportDriverTest, DamagedReplyCountsAndTheAttemptContinuesOverHttp) {
    FrameServer socket([](const std::string&) { return Header({0, 0, 1, 0, 4, 8, 5, 7, 6, 1}); });
    ApiServer http([](const ApiServer::Request&, httplib::Response& res) {
        res.set_content(R"({"response":100,"message":"over http"})", "application/json");
    });
    TransportDriver::SetServerPort(socket.port());
    TransportDriver::SetServerLink(http.url());
    test::LogCapture log;
    auto reply = TransportDriver::Exchange<DataClass>(Request());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message, "over http");
    EXPECT_EQ(TransportDriver::socketTimeouts.load(), 1);
    EXPECT_GT(TransportDriver::lastSocketTimeout.load(), 0);
    EXPECT_NE(log.text().find("DamagedData"), std::string::npos) << log.text();
    EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(TransportDriverTest, SocketFailuresAreCountedWithTheirText) {
    struct Case {
        const char* name;
        FrameServer::Reply reply;
        const char* logged;
    };
    const Case cases[] = {
        {"end of stream after the header", [](const std::string&) { return TransportDriver::FrameHeader(50); }, "EOF"},
        {"closed without a reply", [](const std::string&) { return std::string(); }, "EOF"},
    };
    for (const Case& c : cases) {
        TransportDriver::ResetLinkState();
        FrameServer socket(c.reply);
        TransportDriver::SetServerPort(socket.port());
        test::LogCapture log;
        EXPECT_FALSE(TransportDriver::GetDataBySocket<DataClass>(Request())) << c.name;
        EXPECT_EQ(TransportDriver::socketTimeouts.load(), 1) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
    }

    TransportDriver::ResetLinkState();
    TransportDriver::SetServerPort(test::ClosedPort());
    test::LogCapture log;
    EXPECT_FALSE(TransportDriver::GetDataBySocket<DataClass>(Request()));
    EXPECT_EQ(TransportDriver::socketTimeouts.load(), 1);
    EXPECT_NE(log.text().find("Failed to connect."), std::string::npos) << log.text();
}

TEST_F(TransportDriverTest, EnvelopeThatCannotBeWrittenFailsTheSocketExchange) {
    FrameServer socket([](const std::string&) { return FrameServer::Frame("{}"); });
    TransportDriver::SetServerPort(socket.port());
    DataClass request = Request();
    request.message = std::string("\xff");
    test::LogCapture log;
    EXPECT_FALSE(TransportDriver::GetDataBySocket<DataClass>(request));
    EXPECT_EQ(TransportDriver::socketTimeouts.load(), 1);
    EXPECT_NE(log.text().find("Cannot parse sending data"), std::string::npos) << log.text();
}

TEST_F(TransportDriverTest, EmptyOrUnreadableSocketReplyIsNoReplyWithoutCounting) {
    for (const char* body : {"", "not json"}) {
        TransportDriver::ResetLinkState();
        FrameServer socket([body](const std::string&) { return FrameServer::Frame(body); });
        ApiServer http([](const ApiServer::Request&, httplib::Response& res) {
            res.set_content(R"({"response":-100})", "application/json");
        });
        TransportDriver::SetServerPort(socket.port());
        TransportDriver::SetServerLink(http.url());
        auto reply = TransportDriver::Exchange<DataClass>(Request());
        ASSERT_TRUE(reply) << body;
        EXPECT_EQ(reply->response, -100) << body;
        EXPECT_EQ(TransportDriver::socketTimeouts.load(), 0) << body;
        EXPECT_EQ(http.requests().size(), 1u) << body;
    }
}

TEST_F(TransportDriverTest, HttpErrorsAreLoggedWithTheSentDataCredentialMasked) {
    ApiServer http([](const ApiServer::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content(R"({"response":100})", "application/json");
    });
    DataClass request = Request();
    request.account->credential = "c-7f3a9e";
    test::LogCapture log;
    EXPECT_FALSE(TransportDriver::GetDataByHttp<DataClass>(http.url(), request));
    EXPECT_EQ(TransportDriver::httpTimeouts.load(), 1);
    EXPECT_GT(TransportDriver::lastHttpTimeout.load(), 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("500, sent data : {"), std::string::npos) << text;
    EXPECT_EQ(text.find("c-7f3a9e"), std::string::npos) << text;

    // A reply without a body is no reply, and no failure.
    ApiServer silent([](const ApiServer::Request&, httplib::Response& res) { res.status = 204; });
    EXPECT_FALSE(TransportDriver::GetDataByHttp<DataClass>(silent.url(), request));
    EXPECT_EQ(TransportDriver::httpTimeouts.load(), 1);
}

TEST_F(TransportDriverTest, SixRecentHttpFailuresSendTheNextAttemptBackToTheSocket) {
    ApiServer http([](const ApiServer::Request&, httplib::Response& res) { res.status = 503; });
    FrameServer socket([](const std::string&) { return FrameServer::Frame(R"({"response":100})"); });
    TransportDriver::SetServerLink(http.url());
    TransportDriver::SetServerPort(socket.port());
    TransportDriver::DEFAULT_LINK = TransportDriver::LINK_HTTP;
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(TransportDriver::Exchange<DataClass>(Request())) << i;
        EXPECT_EQ(TransportDriver::DEFAULT_LINK.load(), TransportDriver::LINK_HTTP) << i;
    }
    EXPECT_EQ(socket.requests().size(), 0u);
    auto reply = TransportDriver::Exchange<DataClass>(Request());
    ASSERT_TRUE(reply);
    EXPECT_EQ(TransportDriver::DEFAULT_LINK.load(), TransportDriver::LINK_SOCKET);
    EXPECT_EQ(TransportDriver::socketTimeouts.load(), 0);
    EXPECT_EQ(socket.requests().size(), 1u);
}

TEST_F(TransportDriverTest, DebugStartsEveryAttemptWithTheSocket) {
    FrameServer socket([](const std::string&) { return FrameServer::Frame(R"({"response":100})"); });
    TransportDriver::SetServerPort(socket.port());
    TransportDriver::DEFAULT_LINK = TransportDriver::LINK_HTTP;
    TransportDriver::SetDebug(true);
    EXPECT_TRUE(TransportDriver::Exchange<DataClass>(Request()));
    TransportDriver::SetDebug(false);
    EXPECT_EQ(socket.requests().size(), 1u);
}

TEST_F(TransportDriverTest, FailedAttemptInHttpModeCompletesWithNullAfterTheMainThreadPause) {
    ApiServer http([](const ApiServer::Request&, httplib::Response& res) { res.status = 500; });
    TransportDriver::SetServerLink(http.url());
    TransportDriver::DEFAULT_LINK = TransportDriver::LINK_HTTP;
    engine::HeadlessHost host;

    bool finished = false;
    std::optional<DataClass> result = DataClass::Empty();
    std::thread::id doneOn;
    TransportDriver::GetData<DataClass>(Request(), [&](std::optional<DataClass> reply) {
        finished = true;
        result = std::move(reply);
        doneOn = std::this_thread::get_id();
    });
    // Virtual time until the reply is handed over: the pause runs on the main thread's clock.
    const long long before = engine::Time::frameCount;
    host.StepUntil([&] { return finished; }, 3000);
    const long long waited = (engine::Time::frameCount - before) * 1000 / host.fps();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(result);
    EXPECT_EQ(doneOn, std::this_thread::get_id()) << "handed back on the main thread";
    EXPECT_GE(waited, TransportDriver::FAILED_REQUEST_PAUSE_MS);
    EXPECT_EQ(http.requests().size(), 1u);

    // The next attempt uses HTTP again.
    finished = false;
    TransportDriver::GetData<DataClass>(Request(), [&](std::optional<DataClass>) { finished = true; });
    host.StepUntil([&] { return finished; }, 3000);
    EXPECT_EQ(TransportDriver::DEFAULT_LINK.load(), TransportDriver::LINK_HTTP);
    EXPECT_EQ(http.requests().size(), 2u);
}

} // namespace
} // namespace tessaly
