/*
 * Prepares the files and settings that the server tests run against, and takes them away
 * afterwards. SetUp builds a folder tree and fills in options but starts nothing, so a test can
 * still change options before it calls Start, or pass the same folders to a server in another
 * process. Start creates the server from options, and the port getters need that server to exist.
 * TearDown destroys it before the folders.
 */
#pragma once
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "server/GameServer.h"
#include "server/TestClient.h"

namespace tessaly::server::test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The 16 digest bytes encode to 24 characters; EVP_EncodeBlock also writes a terminating zero, so
// text needs 25 of its 32 bytes. The returned length leaves that zero out.
inline std::string Md5Base64(const std::string& bytes) {
    unsigned char digest[16];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
    unsigned char text[32];
    int len = EVP_EncodeBlock(text, digest, 16);
    return std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(len));
}

// A server on ephemeral loopback ports with a small content folder and a fresh data folder:
//   content/tessaly/sound/Music-1.mp3, Music-2.mp3 (5 MB), notes/1-easy.txt, 1-hard.txt,
//   songs/1/song.json, songs/2/song.json, store.json (one extra row),
//   content/tessaly/sound/Music-9.mp3 -> a link to secret.txt outside the content folder.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the path, hence the removal first.
        root = fs::temp_directory_path() / ("tessaly-server-test-" + std::to_string(::getpid()));
        fs::remove_all(root);
        content = root / "content";
        audio1 = std::string(3000, '\0');
        // Steps of 7 modulo 256 repeat only after 256 bytes, so a shifted range shows up: byte 0
        // is 3, byte 37 is 262 - 256 = 6.
        for (std::size_t i = 0; i < audio1.size(); ++i) audio1[i] = static_cast<char>(i * 7 + 3);
        WriteFile(content / "tessaly/sound/Music-1.mp3", audio1);
        WriteFile(content / "tessaly/sound/Music-2.mp3", std::string(5u << 20, 'x'));
        WriteFile(content / "tessaly/notes/1-easy.txt", R"([{"time":1000,"elapsed":0,"column":1}])");
        WriteFile(content / "tessaly/notes/1-hard.txt", R"([{"time":1000,"elapsed":0,"column":2}])");
        WriteFile(content / "songs/1/song.json",
                  R"({"name":"1","type":"Music","format":"mp3","metaData":{"name":"A","title":"One","currency":1,)"
                  R"("timearrive":800,"count":667,"speed":1550,"countB":700,"timeArriveB":800,"speedB":1350,"UnLock":true}})");
        WriteFile(content / "songs/2/song.json", R"({"metaData":{"name":"B","title":"Two","currency":3,"valueCurrency":10}})");
        WriteFile(content / "store.json", R"([{"id":200,"name":"Extra","coins":7,"category":"video_ad"}])");
        WriteFile(root / "secret.txt", "not for players");
        fs::create_symlink(root / "secret.txt", content / "tessaly/sound/Music-9.mp3");
        options.port = 0;
        options.httpPort = 0;
        options.data = root / "data";
        options.content = content;
        options.frameTimeoutMs = 400;
        options.videoLimit = 3;
        options.country = "DE";
        options.version = 90;
        options.changes = "New songs";
        options.force = true;
    }
    void TearDown() override {
        // The server goes first, so that it is not running on folders being deleted.
        server.reset();
        fs::remove_all(root);
    }

    void Start() {
        server = std::make_unique<GameServer>(options);
        std::string error;
        // A failed ASSERT leaves only this method; the calling test body continues.
        ASSERT_TRUE(server->Start(error)) << error;
    }
    int SocketPort() const { return server->SocketPort(); }
    int HttpPort() const { return server->HttpPort(); }

    fs::path root;
    fs::path content;
    std::string audio1;
    Options options;
    std::unique_ptr<GameServer> server;
};

} // namespace tessaly::server::test
