// Peers that connect and say nothing, send half a request, or never read their reply: each costs
// the server a socket and a little memory, and everyone else is still served.
#include <sys/resource.h>

#include <thread>
#include <vector>

#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

constexpr int IDLE_PEERS = 1100;

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

// Room for this process's sockets and the server's (both ends of every loopback connection).
void AllowManyDescriptors() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// `count` connections spread over `addresses` loopback addresses 127.0.`net`.1, .2, ..., each
// sending `opening` (nothing when empty).
std::vector<std::unique_ptr<Conn>> Crowd(int port, int count, int net, int addresses, const std::string& opening) {
    std::vector<std::unique_ptr<Conn>> crowd;
    for (int i = 0; i < count; ++i) {
        std::string from = "127.0." + std::to_string(net) + "." + std::to_string(1 + i % addresses);
        crowd.push_back(std::make_unique<Conn>(port, from.c_str()));
        if (crowd.back()->Ok() && !opening.empty()) crowd.back()->Send(opening);
    }
    return crowd;
}

std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A connection with a tiny receive window that sends `request` and never reads.
std::unique_ptr<Conn> NeverReads(int port, const std::string& from, const std::string& request) {
    auto c = std::make_unique<Conn>(port, from.c_str());
    int small = 4096;
    ::setsockopt(c->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    c->Send(request);
    return c;
}

// True once the server has begun writing to `c`.
bool ReplyBegun(Conn& c, int timeoutMs) {
    pollfd p{c.Fd(), POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

TEST_F(ServerFixture, IdlePeersOnTheSocketLinkDoNotShutOthersOut) {
    AllowManyDescriptors();
    options.frameTimeoutMs = 15000;   // the idle peers stay for the whole test
    Start();
    // More idle connections than the server serves at once, from eleven addresses.
    auto idle = Crowd(SocketPort(), IDLE_PEERS, 2, 11, "");
    json reply = SocketExchange(SocketPort(), {{"request", 1000}});
    EXPECT_EQ(reply.value("response", 0), 100) << "a player was shut out by " << IDLE_PEERS << " idle peers";
    json guest = SocketExchange(SocketPort(), {{"request", 1063}});
    EXPECT_EQ(guest.value("response", 0), 100);
}

TEST_F(ServerFixture, IdlePeersOnHttpDoNotHoldUpOthers) {
    AllowManyDescriptors();
    options.frameTimeoutMs = 15000;
    options.headerTimeoutMs = 15000;   // the idle peers stay for the whole test
    Start();
    // Half a request line each, from fifty addresses, all kept open.
    auto idle = Crowd(HttpPort(), IDLE_PEERS, 3, 50, "GET /tessaly/sou");
    json reply = HttpExchange(HttpPort(), {{"request", 1000}});
    EXPECT_EQ(reply.value("response", 0), 100) << "a player was held up by " << IDLE_PEERS << " idle peers";
    HttpReply file = Http(HttpPort(), "GET", "/tessaly/notes/1-easy.txt");
    EXPECT_EQ(file.status, 200);
    // The idle peers were all still open meanwhile: none had to be dropped to serve the others.
    int open = 0;
    for (auto& c : idle) {
        pollfd p{c->Fd(), POLLIN, 0};
        if (c->Ok() && ::poll(&p, 1, 0) == 0) ++open;
    }
    EXPECT_EQ(open, IDLE_PEERS);
}

TEST_F(ServerFixture, PeersThatNeverReadHoldLittleMemory) {
    options.frameTimeoutMs = 20000;
    Start();
    const std::string frame = Frame(json({{"request", 1042}, {"asset", {{"name", "2"}}}}).dump());
    const std::string body = "json=" + json({{"request", 1042}, {"asset", {{"name", "2"}}}}).dump();
    const std::string post = "POST /tessaly/api/v1/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // One whole download first, so the file is in the server's cache before the count starts.
    ASSERT_EQ(SocketExchange(SocketPort(), {{"request", 1042}, {"asset", {{"name", "2"}}}}).value("response", 0), 100);
    [[maybe_unused]] std::size_t before = ResidentBytes();

    // Forty peers ask for the 5 MB file (a 7 MB reply) on each link and never read it.
    constexpr int PEERS = 40;
    std::vector<std::unique_ptr<Conn>> peers;
    for (int i = 0; i < PEERS; ++i) {
        std::string from = "127.0.4." + std::to_string(1 + i % 4);
        peers.push_back(NeverReads(SocketPort(), from, frame));
        peers.push_back(NeverReads(HttpPort(), from, post));
    }
    for (auto& p : peers) ASSERT_TRUE(ReplyBegun(*p, 10000)) << "no reply began";
    // Whole replies would hold 2 x 40 x 7 MB; a piece each holds a few MB in all.
    EXPECT_LE(server->BufferedReplyBytes(), peers.size() * 2 * ReplyStream::PIECE);
#if !defined(UNDER_ASAN)
    // The same as the process sees it (under AddressSanitizer freed pieces stay held a while).
    std::size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    EXPECT_LT(grown, std::size_t(64) << 20) << "the server grew by " << (grown >> 20) << " MB";
#endif
    EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1000}}).value("response", 0), 100);
}

} // namespace
} // namespace tessaly::server::test
