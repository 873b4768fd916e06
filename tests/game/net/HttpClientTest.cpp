// The engine's web client as the game's downloads and server exchanges use it.
#include "engine/platform/Http.h"

#include <gtest/gtest.h>

#include "NetTestServers.h"

namespace tessaly {
namespace {

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        server.Get("/song.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'm'), "audio/mpeg");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such song", "text/plain");
        });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server.Get("/late", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("first", 5);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));   // then nothing
                sink.done();
                return true;
            });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop before the listener runs is lost and the join would wait for ever.
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

    httplib::Server server;
    int port = 0;
    std::thread thread;
};

TEST_F(HttpClientTest, GetReportsProgressUpToTheWholeBody) {
    engine::HttpOptions options;
    std::vector<float> progress;
    options.onProgress = [&](float p) { progress.push_back(p); };
    engine::HttpResult r = engine::Http::Get(Url("/song.mp3"), options);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 300000u);
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(HttpClientTest, PostSendsTheBodyAndContentType) {
    engine::HttpOptions options;
    options.contentType = "application/json";
    engine::HttpResult r = engine::Http::Post(Url("/echo"), "json={\"a\":1}", options);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "application/json|json={\"a\":1}");
}

TEST_F(HttpClientTest, FailuresAreNotOkAndSayWhy) {
    engine::HttpResult missing = engine::Http::Get(Url("/missing"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.error.find("404"), std::string::npos) << missing.error;

    engine::HttpResult refused = engine::Http::Get("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.error.empty());

    engine::HttpResult scheme = engine::Http::Get("file:///etc/passwd");
    EXPECT_FALSE(scheme.ok) << "only http and https";
    EXPECT_TRUE(scheme.body.empty());
}

TEST_F(HttpClientTest, AResponseThatDoesNotStartInTimeFails) {
    engine::HttpOptions options;
    options.connectTimeoutMs = 300;
    engine::HttpResult r = engine::Http::Get(Url("/late"), options);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no response within 300 ms"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, ATransferThatStallsFails) {
    engine::HttpOptions options;
    options.transferTimeoutMs = 1000;
    engine::HttpResult r = engine::Http::Get(Url("/stall"), options);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no data for 1000 ms"), std::string::npos) << r.error;
}

} // namespace
} // namespace tessaly
