/*
 * Checks the clip loader against a real HTTP server on loopback and against local files. The
 * server stops halfway through the song, which lets a test look at an unfinished download for as
 * long as it needs. Each test gets its own server and tone file from the Download fixture and
 * polls the loader with a time limit, so a stuck load fails instead of hanging.
 */
#include "engine/audio/AudioClipLoader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/audio/AudioTestSupport.h"
#include "engine/routine/Workers.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// A content server on loopback: "/song.mp3" sends the first half, holds until the test has seen
// progress between 0 and 1, then sends the rest; "/missing.mp3" answers 404.
class ContentServer {
public:
    explicit ContentServer(std::string song) : _song(std::move(song)) {
        _server.Get("/song.mp3", [this](const httplib::Request&, httplib::Response& res) {
            // The library calls this again with the new offset until the full size is sent. For 9
            // bytes, half is 4: the first call sends 4, and the second waits at offset 4 and then
            // sends the other 5.
            res.set_content_provider(_song.size(), "audio/mpeg", [this](size_t offset, size_t, httplib::DataSink& sink) {
                size_t half = _song.size() / 2;
                if (offset < half) return sink.write(_song.data(), half);
                std::unique_lock lock(_mutex);
                // The time limit lets the server thread finish even if no test calls Release.
                _release.wait_for(lock, 10s, [this] { return _released; });
                return sink.write(_song.data() + offset, _song.size() - offset);
            });
        });
        _server.Get("/missing.mp3", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~ContentServer() {
        // Comes first, because a request still held would otherwise delay the join by up to 10
        // seconds.
        Release();
        _server.stop();
        _thread.join();
    }
    void Release() {
        std::lock_guard lock(_mutex);
        // Never reset, so requests after the first release are sent without a pause.
        _released = true;
        _release.notify_all();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

private:
    std::string _song;
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _release;
    bool _released = false;
};

// A loopback port that was free a moment ago: nothing listens there, so connecting is refused.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0, which asks the system to pick a free one; getsockname then reads back
    // which.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Returns false on timeout, so callers assert on it before reading results.
bool WaitDone(const AudioClipLoader& loader) {
    auto end = std::chrono::steady_clock::now() + 20s;
    while (!loader.isDone() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    return loader.isDone();
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing::ScratchDir();
        mp3 = testing::MakeToneMp3(dir, "Music-7", 523, 2.0, 44100, 1);
        song = testing::ReadBytes(mp3);
        server = std::make_unique<ContentServer>(song);
    }
    void TearDown() override {
        // The server goes first, which lets go of a transfer a worker may still be reading.
        server.reset();
        Workers::Shutdown();
    }
    std::filesystem::path dir, mp3;
    std::string song;
    std::unique_ptr<ContentServer> server;
};

TEST_F(Download, ReportsProgressThenHandsOverTheBytesAndTheClip) {
    auto loader = AudioClipLoader::Start(server->Url("/song.mp3"));
    auto end = std::chrono::steady_clock::now() + 20s;
    while (!(loader->progress() > 0 && loader->progress() < 1) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    // Safe to read again after the loop: the server holds the second half, so progress can't reach
    // 1 yet.
    float midway = loader->progress();
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 1.0f);
    EXPECT_FALSE(loader->isDone());
    EXPECT_EQ(loader->result(), AudioClipLoader::Result::InProgress);
    EXPECT_EQ(loader->clip(), nullptr);
    server->Release();

    ASSERT_TRUE(WaitDone(*loader));
    EXPECT_EQ(loader->result(), AudioClipLoader::Result::Success);
    EXPECT_EQ(loader->status(), 200);
    EXPECT_EQ(loader->progress(), 1.0f);
    EXPECT_EQ(loader->bytes(), song);
    auto clip = loader->clip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "song");   // named after the address's file
    // A finished download doesn't mean decoded audio, so the clip is waited for separately.
    EXPECT_EQ(clip->WaitUntilDone(20s), AudioLoadState::Loaded);
    // An MP3 frame at 44100 Hz is 1152 samples, about 0.026 s, so the tolerance allows roughly one
    // frame of padding.
    EXPECT_NEAR(clip->length(), 2.0, 0.03);
}

TEST_F(Download, FailuresSayWhatWentWrong) {
    struct Case {
        const char* name;
        std::string url;
        AudioClipLoader::Result result;
        // 0 where no HTTP answer was received.
        long status;
    };
    // Picked while the fixture's server holds its own port, so the two can't be the same.
    int closedPort = ClosedPort();
    const Case cases[] = {
        {"http status", server->Url("/missing.mp3"), AudioClipLoader::Result::HttpError, 404},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/song.mp3",
         AudioClipLoader::Result::ConnectionError, 0},
        {"missing file", "file://" + (dir / "nothing.mp3").string(), AudioClipLoader::Result::ConnectionError, 0},
        {"other scheme", "ftp://127.0.0.1/song.mp3", AudioClipLoader::Result::ConnectionError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loader = AudioClipLoader::Start(c.url);
        ASSERT_TRUE(WaitDone(*loader));
        EXPECT_EQ(loader->result(), c.result);
        EXPECT_EQ(loader->status(), c.status);
        EXPECT_FALSE(loader->error().empty());
        EXPECT_TRUE(loader->bytes().empty());
        EXPECT_EQ(loader->clip(), nullptr);
    }
}

TEST_F(Download, ReadsACachedFileByItsFileAddress) {
    // Reads the same file the server would send, so the bytes can be compared with the same
    // string.
    auto loader = AudioClipLoader::Start("file://" + mp3.string());
    ASSERT_TRUE(WaitDone(*loader));
    EXPECT_EQ(loader->result(), AudioClipLoader::Result::Success);
    EXPECT_EQ(loader->bytes(), song);
    EXPECT_EQ(loader->clip()->WaitUntilDone(20s), AudioLoadState::Loaded);
}

} // namespace
} // namespace engine
