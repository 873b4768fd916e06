// The video gate against the reference server on loopback: a registered guest may watch as many
// videos an hour as the server allows, then reads the server's refusal; a player without stored
// credentials is refused.
#include "game/ads/AdsTestKit.h"

#include <filesystem>

#include "game/net/Crypto.h"
#include "server/GameServer.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

class ReferenceServerTest : public test::AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        root = fs::temp_directory_path() / ("tessaly-ads-server-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "content");
        server::Options options;
        options.port = 0;
        options.httpPort = 0;
        options.data = root / "data";
        options.content = root / "content";
        options.videoLimit = 2;
        gameServer = std::make_unique<server::GameServer>(options);
        std::string error;
        ASSERT_TRUE(gameServer->Start(error)) << error;
        TransportDriver::SetServerPort(gameServer->SocketPort());
        TransportDriver::SetServerLink("http://127.0.0.1:" + std::to_string(gameServer->HttpPort()) +
                                       "/tessaly/api/v1/");
        Script();
    }
    void TearDown() override {
        AdsFixture::TearDown();
        gameServer.reset();
        fs::remove_all(root);
    }
    // Registers a guest and stores its credentials as the shell does.
    void Register() {
        std::optional<DataClass> reply;
        bool done = false;
        APIs::registerGuestUser([&](std::optional<DataClass> r) {
            reply = std::move(r);
            done = true;
        });
        ASSERT_TRUE(host.StepUntil([&] { return done; }, 2000000));
        ASSERT_TRUE(reply && reply->account);
        const int id = reply->account->id;
        ClientIdentity identity;
        identity.userId = id;
        identity.storedUserId = id;
        ClientIdentity::SetProvider([identity] { return identity; });
        ASSERT_TRUE(Crypto::SaveCredential(id, reply->account->credential, identity));
    }
    // One request through the gate, until the server's answer has been handled.
    void Ask() {
        test::LogCapture log;
        ADs::PrepareVideoAd(calls.Reward(), calls.Cancel(), calls.Error());
        ASSERT_TRUE(host.StepUntil([&] { return log.text().find("Video: the server") != std::string::npos; }, 2000000));
        host.Step(3);
    }

    fs::path root;
    std::unique_ptr<server::GameServer> gameServer;
};

TEST_F(ReferenceServerTest, AGuestWatchesUpToTheLimitThenReadsTheRefusal) {
    Register();
    Ask();
    Ask();
    EXPECT_EQ(tapsell->requests.size(), 2u) << "both allowed videos were handed to the first provider";
    EXPECT_FALSE(Saw("toast:Something went wrong… Contact support for more information"));
    Ask();
    EXPECT_EQ(tapsell->requests.size(), 2u);
    EXPECT_TRUE(Saw("message:You have watched all the videos for this hour. Please come back later."));
    EXPECT_EQ(Count("toast:Something went wrong… Contact support for more information"), 1);
    EXPECT_FALSE(AdsNotices::BusyShowing());
    EXPECT_EQ(calls.reward + calls.cancel + calls.error, 0);
}

TEST_F(ReferenceServerTest, APlayerWithoutCredentialsIsRefused) {
    Ask();
    EXPECT_TRUE(tapsell->requests.empty());
    EXPECT_TRUE(Saw("message:Your account could not be verified."));
    EXPECT_TRUE(Saw("toast:Something went wrong… Contact support for more information"));
}

} // namespace
} // namespace tessaly
