// The browser build served by the reference server (--web), and the socket link over a WebSocket
// on the HTTP port.
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <zlib.h>

#include "server/ServerFixture.h"
#include "server/WebSite.h"

namespace tessaly::server::test {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// gzip of `bytes` as another tool would write it: its own header names a file, so its bytes are
// not those the server's own compression makes.
std::string GzipNamed(const std::string& bytes) {
    // Zeroed so that zlib finds null allocator fields and uses its own allocator.
    z_stream z{};
    // Window bits 15 is the largest window; the added 16 asks for a gzip wrapper instead of a zlib
    // one, without which deflateSetHeader would fail.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    gz_header header{};
    char name[] = "tessaly.js";
    header.name = reinterpret_cast<Bytef*>(name);
    // Has to come after deflateInit2 and before the first deflate. zlib keeps the pointer, so
    // `header` and `name` must live until the header is written.
    deflateSetHeader(&z, &header);
    // The whole stream is made by one deflate call, so the buffer must hold the worst case from
    // the start.
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Z_STREAM_END means that the whole stream, trailer included, fitted in `out`; with any other
    // result the caller gets an empty string.
    return rc == Z_STREAM_END ? out : "";
}

// Bytes that do not unpack become a text no test file holds, so a comparison fails with a readable
// value instead of reading an empty optional.
std::string Unpacked(const std::string& bytes) { return Gunzip(bytes).value_or("(damaged)"); }

// One GET with extra request headers.
HttpReply Get(int port, const std::string& path, const std::string& headers) {
    HttpReply r;
    Conn c(port);
    // `headers` is whole lines, each ending in \r\n; the \r\n added after them is the blank line
    // that ends the request. An empty string gives a request with no extra headers.
    if (!c.Ok() || !c.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n"))
        return r;
    auto bytes = c.ReadToEnd();
    if (!bytes) return r;
    std::size_t end = bytes->find("\r\n\r\n");
    if (end == std::string::npos) return r;
    // In "HTTP/1.1 200 OK" the code is the three characters from index 9.
    r.status = std::stoi(bytes->substr(9, 3));
    r.headers = bytes->substr(0, end);
    r.body = bytes->substr(end + 4);
    return r;
}

// The value of one header, or "" when it is absent, so an absent header and an empty one look the
// same. The name is matched in the case the server sends it.
std::string HeaderValue(const HttpReply& r, const std::string& name) {
    std::string lower = r.headers;
    // The leading \r\n ties the match to the start of a line, so "ETag" does not match inside a
    // longer name.
    std::size_t at = lower.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    // Skips the name and four more characters: \r\n before it and ": " after it.
    at += name.size() + 4;
    // The last header has no \r\n after it, because Get cuts the block there. The search then
    // gives npos, and substr stops at the end of the string.
    return lower.substr(at, lower.find("\r\n", at) - at);
}

// Lays out a small build on disk and points the server's options at it, but leaves Start to each
// test, so a test can still change the files or the options first.
class WebSiteTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        site = root / "site";
        // 4026 bytes, nearly all spaces, so that gzip shrinks it far below the quarter the
        // compression test asks for.
        script = "var game = 1;\n" + std::string(4000, ' ') + "// the game\n";
        WriteFile(site / "index.html", "<!doctype html><title>Tessaly</title>");
        WriteFile(site / "tessaly.js", script);
        // The length 8 is given because the literal begins with a zero byte and would otherwise be
        // read as an empty string.
        WriteFile(site / "tessaly.wasm", std::string("\0asm\1\0\0\0", 8) + std::string(3000, '\0'));
        // This file and the one in sub/ do exist, so a 404 for them shows a refusal and not a
        // missing file.
        WriteFile(site / ".hidden", "no");
        WriteFile(site / "sub/page.html", "no");
        options.web = site;
    }
    fs::path site;
    std::string script;
};

TEST_F(WebSiteTest, ServesTheBuildIsolatedWithItsTypes) {
    Start();
    struct Case {
        const char* path;
        const char* type;
    };
    for (const Case& c : {Case{"/", "text/html; charset=utf-8"}, Case{"/index.html", "text/html; charset=utf-8"},
                          Case{"/tessaly.js", "text/javascript; charset=utf-8"}, Case{"/tessaly.wasm", "application/wasm"}}) {
        SCOPED_TRACE(c.path);
        HttpReply r = Get(HttpPort(), c.path, "");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(HeaderValue(r, "Content-Type"), c.type);
        // Together with the embedder policy below, this makes the page cross-origin isolated,
        // which browsers require before they offer SharedArrayBuffer.
        EXPECT_EQ(HeaderValue(r, "Cross-Origin-Opener-Policy"), "same-origin");
        EXPECT_EQ(HeaderValue(r, "Cross-Origin-Embedder-Policy"), "require-corp");
        // The browser may keep the file but has to ask again before using it, which is what the
        // ETag is for.
        EXPECT_EQ(HeaderValue(r, "Cache-Control"), "no-cache");
        EXPECT_FALSE(HeaderValue(r, "ETag").empty());
        EXPECT_EQ(HeaderValue(r, "Content-Encoding"), "");   // no Accept-Encoding: plain
    }
    EXPECT_EQ(Get(HttpPort(), "/tessaly.js", "").body, script);
    // The API, the songs and the probe stay where they were.
    EXPECT_EQ(Http(HttpPort(), "GET", "/tessaly/sound/Music-1.mp3").body, audio1);
    EXPECT_EQ(Http(HttpPort(), "GET", "/generate_204").status, 200);
}

TEST_F(WebSiteTest, CompressesForBrowsersThatTakeGzip) {
    Start();
    HttpReply r = Get(HttpPort(), "/tessaly.js", "Accept-Encoding: br, gzip, deflate\r\n");
    EXPECT_EQ(HeaderValue(r, "Content-Encoding"), "gzip");
    EXPECT_EQ(HeaderValue(r, "Vary"), "Accept-Encoding");
    // The script is 4026 bytes, so the body must stay under 1006.
    EXPECT_LT(r.body.size(), script.size() / 4);
    EXPECT_EQ(Unpacked(r.body), script);
    // A quality of 0 refuses the encoding, although the word gzip is in the header.
    EXPECT_EQ(Get(HttpPort(), "/tessaly.js", "Accept-Encoding: gzip;q=0\r\n").body, script);
}

// A build may ship a compressed copy beside a file (<name>.gz): served as it is when it holds the
// file's bytes, else the server compresses the file itself. The copy is never served on its own.
TEST_F(WebSiteTest, UsesTheBuildsCompressedCopyOnlyWhenItHoldsTheFile) {
    const std::string own = GzipNamed(script);
    // The two must differ, or `used` below could not tell the shipped copy from the server's own
    // compression.
    ASSERT_NE(own, Gzip(script));
    struct Case {
        const char* what;
        std::string copy;
        bool used;
    };
    // The copies that must be passed over fail in different ways: a valid gzip of other content, a
    // stream without its end, the right content followed by a stray byte, and plain text.
    for (const Case& c : {Case{"the file's bytes", own, true},
                          Case{"an older build's bytes", GzipNamed(script + "// old build\n"), false},
                          Case{"cut short", own.substr(0, own.size() / 2), false},
                          Case{"with bytes after its end", own + "x", false},
                          Case{"no gzip at all", script, false}}) {
        SCOPED_TRACE(c.what);
        WriteFile(site / "tessaly.js.gz", c.copy);
        // A new WebSite for each case, so no answer can rest on a copy read in an earlier one.
        WebSite web(site);
        auto answer = web.Get("/tessaly.js", "gzip", "");
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->headers.find("Content-Encoding: gzip\r\n"), std::string::npos);
        EXPECT_EQ(Unpacked(answer->body), script);
        EXPECT_EQ(answer->body == own, c.used);
        EXPECT_FALSE(web.Get("/tessaly.js.gz", "gzip", ""));
    }
    // Through the server as a browser asks.
    WriteFile(site / "tessaly.js.gz", own);
    // The loop ended with plain text in tessaly.js.gz, so the good copy had to be written back
    // before the server starts.
    Start();
    HttpReply r = Get(HttpPort(), "/tessaly.js", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(r.body, own);
    EXPECT_EQ(Get(HttpPort(), "/tessaly.js.gz", "Accept-Encoding: gzip\r\n").status, 404);
}

TEST_F(WebSiteTest, ANewBuildReplacesTheCopyABrowserKeeps) {
    Start();
    HttpReply first = Get(HttpPort(), "/tessaly.js", "");
    std::string etag = HeaderValue(first, "ETag");
    HttpReply same = Get(HttpPort(), "/tessaly.js", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(same.status, 304);
    EXPECT_TRUE(same.body.empty());
    // A new build writes the file again: a different size, then the same size with other bytes.
    for (const std::string& next : {script + "// new build\n", std::string(script.size() + 12, 'x')}) {
        WriteFile(site / "tessaly.js", next);
        // Sets the file's time one second past the write, so it differs from the first build's
        // even when both writes fall in one tick of the file clock.
        fs::last_write_time(site / "tessaly.js", fs::last_write_time(site / "tessaly.js") + std::chrono::seconds(1));
        HttpReply changed = Get(HttpPort(), "/tessaly.js", "If-None-Match: " + etag + "\r\n");
        EXPECT_EQ(changed.status, 200);
        EXPECT_EQ(changed.body, next);
        EXPECT_NE(HeaderValue(changed, "ETag"), etag);
        // The next round asks with this build's tag, so each build is compared with the one just
        // before it.
        etag = HeaderValue(changed, "ETag");
    }
}

TEST_F(WebSiteTest, ServesNothingOutsideTheBuildsTopFolder) {
    Start();
    // Get sends the path exactly as written, so the dots reach the server unresolved; %2e%2e is
    // the encoded form of "..".
    for (const char* path : {"/.hidden", "/sub/page.html", "/../secret.txt", "/%2e%2e/secret.txt", "/missing.js",
                             "/index.html/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(HttpPort(), path, "").status, 404);
    }
}

TEST_F(WebSiteTest, WithoutABuildTheSiteIsNotServed) {
    // SetUp has already set the folder, so it is cleared here, before Start.
    options.web.clear();
    Start();
    EXPECT_EQ(Get(HttpPort(), "/", "").status, 404);
}

// A WebSocket client of Boost.Beast, as a browser would open the link.
class WebSocketClient {
public:
    // Connects, then upgrades to a WebSocket on /tessaly/socket. These calls throw on failure, so
    // a refused link fails the test here.
    explicit WebSocketClient(int port) : _ws(_io) {
        asio::ip::tcp::endpoint at(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
        beast::get_lowest_layer(_ws).connect(at);
        _ws.handshake("127.0.0.1:" + std::to_string(port), "/tessaly/socket");
        // Beast sends text messages by default; a frame's header is raw byte values, so the
        // messages are marked binary.
        _ws.binary(true);
    }
    // Each call sends one complete WebSocket message.
    void Send(const std::string& bytes) { _ws.write(asio::buffer(bytes)); }
    // Every message until the server closes the link.
    std::string ReadToClose() {
        std::string out;
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            _ws.read(buffer, ec);
            // A normal close is reported as an error too, so any error ends the loop and what
            // arrived before it is returned.
            if (ec) return out;
            out += beast::buffers_to_string(buffer.data());
        }
    }

private:
    // Declared before `_ws`, which is built on it and must be destroyed first.
    asio::io_context _io;
    websocket::stream<asio::ip::tcp::socket> _ws;
};

TEST_F(WebSiteTest, TheSocketLinkRunsOverAWebSocket) {
    Start();
    // The request frame may come in pieces: the header split, then the body.
    std::string frame = Frame(nlohmann::json{{"request", 1063}}.dump());
    // The frame is 26 bytes: a 10-byte header and the 16 bytes of {"request":1063}. The pieces are
    // 4 header bytes, then the other 6 with the first 3 of the body, then the last 13, so no
    // message boundary falls between header and body.
    WebSocketClient client(HttpPort());
    client.Send(frame.substr(0, 4));
    client.Send(frame.substr(4, 9));
    client.Send(frame.substr(13));
    // Unframe takes exactly one whole frame, so missing or extra bytes in the joined messages fail
    // the test.
    auto body = Unframe(client.ReadToClose());
    ASSERT_TRUE(body);
    nlohmann::json reply = nlohmann::json::parse(*body, nullptr, false);
    EXPECT_EQ(reply.value("response", 0), 100);
    EXPECT_TRUE(reply.contains("account"));
    // The same request over the socket port answers in the same shape.
    nlohmann::json socket = SocketExchange(SocketPort(), {{"request", 1063}});
    EXPECT_EQ(socket.value("response", 0), 100);
    // Checks the keys one way: the WebSocket reply may hold more than the socket reply, and the
    // values are not compared.
    for (auto& [key, value] : socket.items()) EXPECT_TRUE(reply.contains(key)) << key;
}

TEST_F(WebSiteTest, ADamagedFrameOverTheWebSocketClosesTheLink) {
    Start();
    WebSocketClient client(HttpPort());
    // A header byte holds the digit's value, 0 to 9. These ten are characters, '1' being 49, so
    // they form no valid length.
    client.Send("12345abcde{}");
    EXPECT_EQ(client.ReadToClose(), "");
    // The server goes on serving.
    EXPECT_EQ(SocketExchange(SocketPort(), {{"request", 1063}}).value("response", 0), 100);
}

TEST(WebSiteRules, TakesGzipAsBrowsersSayIt) {
    struct Case {
        const char* header;
        bool gzip;
    };
    // The cases cover the coding's place in the list, upper case, a quality above and equal to 0,
    // and x-gzip, which contains the word but is a different token.
    for (const Case& c : {Case{"gzip", true}, Case{"gzip, deflate, br", true}, Case{"br;q=1.0, GZIP;q=0.5", true},
                          Case{"gzip;q=0", false}, Case{"br", false}, Case{"", false}, Case{"x-gzip", false}}) {
        EXPECT_EQ(WebSite::TakesGzip(c.header), c.gzip) << c.header;
    }
}

} // namespace
} // namespace tessaly::server::test
