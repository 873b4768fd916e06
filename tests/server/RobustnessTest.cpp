// Bad frames, stalled peers, peers that never read, and many clients at once: each gets an error
// reply or a closed connection while everyone else is served.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

bool ServesANormalRequest(int port) { return SocketExchange(port, {{"request", 1000}}).value("response", 0) == 100; }

TEST_F(ServerFixture, BadFramesGetAnErrorReplyOrAClosedConnection) {
    Start();
    struct Case {
        const char* name;
        std::string bytes;
        bool errorReply;   // true: a -100 reply frame; false: closed without a reply
    };
    const Case cases[] = {
        {"header of digit characters", std::string("0000000010") + "{\"a\":1234}", false},
        {"header announcing more than 10 MiB", Header(10485761) + "{}", false},
        {"header announcing the most ten digits hold", std::string(10, '\x09'), false},
        {"malformed JSON", Frame("{\"request\":"), true},
        {"JSON that is not an object", Frame("[1041]"), true},
        {"empty body", Frame(""), true},
        {"invalid UTF-8", Frame("{\"request\":1000,\"language\":\"\xff\xfe\"}"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conn conn(SocketPort());
        ASSERT_TRUE(conn.Send(c.bytes));
        auto bytes = conn.ReadToEnd(5000);
        ASSERT_TRUE(bytes.has_value()) << "the server neither answered nor closed";
        if (c.errorReply) {
            auto body = Unframe(*bytes);
            ASSERT_TRUE(body.has_value());
            EXPECT_EQ(json::parse(*body).value("response", 0), -100);
        } else {
            EXPECT_TRUE(bytes->empty());
        }
        EXPECT_TRUE(ServesANormalRequest(SocketPort()));
    }
}

TEST_F(ServerFixture, AFrameThatArrivesInPiecesIsAnswered) {
    options.frameTimeoutMs = 5000;
    Start();
    const std::string frame = Frame(json({{"request", 1000}}).dump());
    struct Case {
        const char* name;
        std::vector<std::size_t> cuts;   // where the frame is split between sends
    };
    const Case cases[] = {
        {"header alone, then the body", {10}},
        {"inside the header", {3, 7}},
        {"byte by byte", [&] {
             std::vector<std::size_t> all;
             for (std::size_t i = 1; i < frame.size(); ++i) all.push_back(i);
             return all;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conn conn(SocketPort());
        std::size_t at = 0;
        for (std::size_t cut : c.cuts) {
            ASSERT_TRUE(conn.Send(frame.substr(at, cut - at)));
            at = cut;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.cuts.size() > 2 ? 2 : 50));
        }
        ASSERT_TRUE(conn.Send(frame.substr(at)));
        auto bytes = conn.ReadToEnd(5000);
        auto body = bytes ? Unframe(*bytes) : std::nullopt;
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(json::parse(*body).value("response", 0), 100);
    }
}

TEST_F(ServerFixture, StalledPeersAreClosedAfterTheTimeOut) {
    Start();   // the fixture's time-out is 400 ms
    Conn halfHeader(SocketPort());
    ASSERT_TRUE(halfHeader.Send(Header(50).substr(0, 5)));
    Conn halfBody(SocketPort());
    ASSERT_TRUE(halfBody.Send(Header(50) + "{\"request\":"));
    Conn silent(SocketPort());
    // Others are served while the three stall.
    EXPECT_TRUE(ServesANormalRequest(SocketPort()));
    for (Conn* c : {&halfHeader, &halfBody, &silent}) {
        auto bytes = c->ReadToEnd(5000);
        ASSERT_TRUE(bytes.has_value()) << "still open after 5 s";
        EXPECT_TRUE(bytes->empty());
    }
}

TEST_F(ServerFixture, APeerThatNeverReadsIsClosedAfterTheTimeOut) {
    Start();
    // A small receive window, so that the 7 MB reply cannot sit in the socket buffers.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(SocketPort()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string request = Frame(json({{"request", 1042}, {"asset", {{"name", "2"}}}}).dump());
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));

    EXPECT_TRUE(ServesANormalRequest(SocketPort()));
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closed = server->OpenSocketConnections() == 0;
    }
    EXPECT_TRUE(closed) << "the server still holds the connection of a peer that never reads";
    EXPECT_TRUE(ServesANormalRequest(SocketPort()));
    ::close(fd);
}

TEST_F(ServerFixture, ServesHundredsOfConcurrentConnections) {
    options.frameTimeoutMs = 20000;
    Start();
    // 300 peers connect and send only their header; they stay open together. They come from ten
    // addresses, as many players do, within the limit of one address.
    constexpr int WAITING = 300;
    const std::string body = json({{"request", 1041}}).dump();
    std::vector<std::unique_ptr<Conn>> waiting;
    for (int i = 0; i < WAITING; ++i) {
        std::string from = "127.0.1." + std::to_string(1 + i % 10);
        waiting.push_back(std::make_unique<Conn>(SocketPort(), from.c_str()));
        ASSERT_TRUE(waiting.back()->Ok() && waiting.back()->Send(Header(body.size()))) << i;
    }
    // Meanwhile 16 clients make full exchanges on both links.
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 16; ++t)
        clients.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                json reply = (t % 2) ? HttpExchange(HttpPort(), {{"request", 1041}}) : SocketExchange(SocketPort(), {{"request", 1041}});
                if (reply.is_object() && reply.value("response", 0) == 100 && reply["assets"].size() == 2) ++served;
            }
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(served.load(), 160);
    // Then the waiting peers finish their frames and each gets its reply.
    int answered = 0;
    for (auto& c : waiting) ASSERT_TRUE(c->Send(body));
    for (auto& c : waiting) {
        auto bytes = c->ReadToEnd(10000);
        auto reply = bytes ? Unframe(*bytes) : std::nullopt;
        if (reply && json::parse(*reply).value("response", 0) == 100) ++answered;
    }
    EXPECT_EQ(answered, WAITING);
}

TEST_F(ServerFixture, HttpPeersSlowToSendTheirHeadersAreClosedAfterTheHeaderTimeOut) {
    options.frameTimeoutMs = 60000;   // only the header deadline can close them within the test
    options.headerTimeoutMs = 300;
    Start();
    Conn halfLine(HttpPort());
    ASSERT_TRUE(halfLine.Send("GET /tessaly/so"));
    Conn halfHeaders(HttpPort());
    ASSERT_TRUE(halfHeaders.Send("GET /generate_204 HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    Conn silent(HttpPort());
    // A kept connection waiting for its next request has the same deadline.
    Conn kept(HttpPort());
    ASSERT_TRUE(kept.Send("GET /generate_204 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    for (Conn* c : {&halfLine, &halfHeaders, &silent, &kept}) {
        auto bytes = c->ReadToEnd(10000);
        ASSERT_TRUE(bytes.has_value()) << "still open after 10 s";
    }
    EXPECT_EQ(HttpExchange(HttpPort(), {{"request", 1000}}).value("response", 0), 100);
}

TEST_F(ServerFixture, OneAddressHoldsAtMostItsLimitOfConnections) {
    options.frameTimeoutMs = 60000;
    options.headerTimeoutMs = 60000;
    options.maxPerAddress = 4;
    Start();
    // Two on each link take the four places of 127.0.5.1.
    std::vector<std::unique_ptr<Conn>> held;
    for (int port : {SocketPort(), SocketPort(), HttpPort(), HttpPort()}) {
        held.push_back(std::make_unique<Conn>(port, "127.0.5.1"));
        ASSERT_TRUE(held.back()->Ok());
    }
    // The two links accept on their own: wait until the server holds all four.
    for (int i = 0; i < 500 && (server->OpenSocketConnections() < 2 || server->OpenHttpConnections() < 2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->OpenSocketConnections(), 2);
    ASSERT_EQ(server->OpenHttpConnections(), 2);
    for (int port : {SocketPort(), HttpPort()}) {
        SCOPED_TRACE(port == SocketPort() ? "socket" : "http");
        Conn more(port, "127.0.5.1");
        auto bytes = more.ReadToEnd(10000);
        ASSERT_TRUE(bytes.has_value()) << "a fifth connection of one address was kept";
        EXPECT_TRUE(bytes->empty());
    }
    // Other addresses are served meanwhile.
    EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1000}}).value("response", 0), 100);
    EXPECT_EQ(HttpExchange(HttpPort(), {{"request", 1000}}).value("response", 0), 100);
    // A place that is given back can be taken again.
    held.pop_back();
    bool served = false;
    for (int i = 0; i < 100 && !served; ++i) {
        Conn again(SocketPort(), "127.0.5.1");
        served = again.Send(Frame(json({{"request", 1000}}).dump())) && again.ReadToEnd(10000).value_or("").size() > 10;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served);
}

TEST_F(ServerFixture, LargeRepliesPastTheMemoryBudgetAreRefused) {
    options.frameTimeoutMs = 60000;
    options.replyMemory = 2 * ReplyStream::PIECE;   // room for two large replies in flight
    Start();
    const json large = {{"request", 1042}, {"asset", {{"name", "2"}}}};
    // Two peers ask for the 5 MB file and never read: they hold the budget.
    std::vector<std::unique_ptr<Conn>> holders;
    for (int i = 0; i < 2; ++i) {
        holders.push_back(std::make_unique<Conn>(SocketPort()));
        int small = 4096;
        ::setsockopt(holders.back()->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(holders.back()->Send(Frame(large.dump())));
        pollfd p{holders.back()->Fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "no reply began";
    }
    EXPECT_EQ(server->ReplyMemoryHeld(), 2 * ReplyStream::PIECE);
    for (auto ask : {SocketExchange, HttpExchange}) {
        json refused = ask(ask == SocketExchange ? SocketPort() : HttpPort(), large);
        EXPECT_EQ(refused.value("response", 0), -100) << refused.dump();
        EXPECT_TRUE(refused["message"].is_string());
        // Small replies are still made.
        EXPECT_EQ(ask(ask == SocketExchange ? SocketPort() : HttpPort(), {{"request", 1042}, {"asset", {{"name", "1"}}}})
                      .value("response", 0),
                  100);
    }
    // A holder that goes gives its share back.
    holders.pop_back();
    bool served = false;
    for (int i = 0; i < 200 && !served; ++i) {
        served = SocketExchange(SocketPort(), large).value("response", 0) == 100;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served);
}

TEST_F(ServerFixture, RefusesHttpBodiesOverTenMebibytes) {
    Start();
    HttpReply r = Http(HttpPort(), "POST", "/tessaly/api/v1/", "json=" + std::string(10485770, ' '));
    EXPECT_TRUE(r.status == 413 || r.status == 0) << r.status;   // the library may close before it answers
    EXPECT_EQ(HttpExchange(HttpPort(), {{"request", 1000}}).value("response", 0), 100);
}

} // namespace
} // namespace tessaly::server::test
