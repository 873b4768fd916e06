#include "game/net/Crypto.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "engine/platform/Files.h"
#include "NetTestServers.h"

namespace tessaly {
namespace {

using nlohmann::json;

class CryptoTest : public testing::Test {
protected:
    void SetUp() override {
        dataDir = test::FreshDataFolder();
        identity.userId = 42;
        identity.storedUserId = 42;
        identity.language = "FA";
    }
    std::string FileText() { return engine::Files::ReadAll(Crypto::CredentialsFilePath()).value_or(""); }

    std::filesystem::path dataDir;
    ClientIdentity identity;
};

TEST_F(CryptoTest, SavedCredentialIsEncryptedOnDiskAndLoadsBack) {
    const std::string credential = "c9f1e2-guest-credential";
    test::LogCapture log;
    ASSERT_TRUE(Crypto::SaveCredential(42, credential, identity));

    EXPECT_EQ(Crypto::CredentialsFilePath(), dataDir / "UserData" / "Catalog.TR");
    const std::string text = FileText();
    EXPECT_EQ(text.find(credential), std::string::npos) << text;
    json stored = json::parse(text);
    EXPECT_EQ(stored["account"]["id"], 42);
    EXPECT_EQ(stored["apiVersion"], 1);
    EXPECT_EQ(stored["appName"], "Tessaly");
    EXPECT_EQ(stored["platform"], "Android");
    EXPECT_EQ(stored["language"], "FA");
    EXPECT_EQ(stored["market"], "GooglePlay");
    EXPECT_FALSE(stored.contains("userID"));
    EXPECT_FALSE(stored.contains("country"));
    const std::string sealed = stored["account"]["credential"];
    EXPECT_EQ(sealed.rfind(Crypto::PROTECTED_PREFIX, 0), 0u) << sealed;

    struct stat key {};
    ASSERT_EQ(::stat(Crypto::KeyFilePath().c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_NE(Crypto::KeyFilePath().parent_path(), Crypto::CredentialsFilePath().parent_path());

    DataClass loaded = Crypto::LoadCredentials(identity);
    ASSERT_TRUE(loaded.account);
    EXPECT_EQ(loaded.account->id, 42);
    EXPECT_EQ(loaded.userID, 42);
    EXPECT_EQ(loaded.account->credential, credential);
    EXPECT_EQ(log.text().find(credential), std::string::npos) << log.text();

    // The same credential stored twice gives two different sealed values (a fresh nonce each time).
    ASSERT_TRUE(Crypto::SaveCredential(42, credential, identity));
    EXPECT_NE(json::parse(FileText())["account"]["credential"], sealed);
}

// Made ahead at start, on a worker, while the main thread may be saving a credential.
TEST_F(CryptoTest, WarmUpBesideASaveTouchesNoFileAndLeavesTheSavedCredential) {
    std::thread warm([] { Crypto::WarmUp(); });
    ASSERT_TRUE(Crypto::SaveCredential(42, std::string("guest-credential"), identity));
    warm.join();
    const auto key = engine::Files::ReadAll(Crypto::KeyFilePath());
    Crypto::WarmUp();
    EXPECT_EQ(engine::Files::ReadAll(Crypto::KeyFilePath()), key);
    EXPECT_EQ(Crypto::LoadCredentials(identity).account->credential, "guest-credential");

    const std::filesystem::path empty = test::FreshDataFolder();
    Crypto::WarmUp();
    EXPECT_TRUE(std::filesystem::is_empty(empty));
}

TEST_F(CryptoTest, PlainCredentialWrittenBeforeEncryptionStillLoads) {
    ASSERT_TRUE(engine::Files::WriteAll(Crypto::CredentialsFilePath(),
                                        R"({"account":{"id":42,"credential":"legacy-plain"},"apiVersion":1})"));
    DataClass loaded = Crypto::LoadCredentials(identity);
    ASSERT_TRUE(loaded.account);
    EXPECT_EQ(loaded.account->credential, "legacy-plain");
    EXPECT_EQ(loaded.userID, 42);
}

// A plain file written before encryption, cut short at any byte (a full disk, a kill): the load
// logs that it could not read it, and never a piece of the credential.
TEST_F(CryptoTest, ACutPlainFileNeverShowsItsCredentialInTheLog) {
    std::string credential;
    for (int i = 0; i < 64; ++i) credential += static_cast<char>('0' + (i * 7 + i / 10) % 10);
    const std::string text = R"({"account":{"id":42,"credential":")" + credential +
                             R"("},"appName":"Tessaly","appVersion":83,"platform":"Android","apiVersion":1})";
    test::LogOutput output;
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        ASSERT_TRUE(engine::Files::WriteAll(Crypto::CredentialsFilePath(), text.substr(0, cut)));
        (void)Crypto::LoadCredentials(identity);
    }
    const std::string shown = output.Stop();
    EXPECT_NE(shown.find("\nJSON : "), std::string::npos) << shown;
    EXPECT_EQ(test::PieceShown(shown, credential, 8), "") << shown;
}

TEST_F(CryptoTest, UnreadableFileGivesAFreshEnvelopeWithTheStoredId) {
    identity.userId = 5;   // in memory; the stored id wins after SetData
    ASSERT_TRUE(engine::Files::WriteAll(Crypto::CredentialsFilePath(), "this is not json"));
    test::LogCapture log;
    DataClass loaded = Crypto::LoadCredentials(identity);
    ASSERT_TRUE(loaded.account);
    AccountData onlyId;
    onlyId.id = 42;
    EXPECT_EQ(*loaded.account, onlyId);
    EXPECT_EQ(loaded.userID, 42);
    EXPECT_EQ(loaded.apiVersion, 1);
    EXPECT_TRUE(Crypto::IsLoggedIn(42)) << "the file exists, whatever it holds";
}

TEST_F(CryptoTest, MissingFileGivesTheFreshEnvelopeUnchanged) {
    identity.userId = 5;
    DataClass loaded = Crypto::LoadCredentials(identity);
    EXPECT_EQ(loaded, DataClass(identity));
    EXPECT_EQ(loaded.userID, 0);
    EXPECT_EQ(loaded.account->id, 5);
    EXPECT_TRUE(std::filesystem::is_directory(dataDir / "UserData"));
}

TEST_F(CryptoTest, NullCredentialWritesAnAccountWithOnlyTheId) {
    ASSERT_TRUE(Crypto::SaveCredential(42, std::nullopt, identity));
    EXPECT_EQ(json::parse(FileText())["account"], json::parse(R"({"id":42})"));
}

TEST_F(CryptoTest, AlteredOrOrphanedCredentialLoadsAsNone) {
    ASSERT_TRUE(Crypto::SaveCredential(42, "secret-value", identity));
    json stored = json::parse(FileText());
    std::string sealed = stored["account"]["credential"];
    sealed[sealed.size() - 3] = sealed[sealed.size() - 3] == 'A' ? 'B' : 'A';
    stored["account"]["credential"] = sealed;
    ASSERT_TRUE(engine::Files::WriteAll(Crypto::CredentialsFilePath(), stored.dump()));
    test::LogCapture log;
    DataClass altered = Crypto::LoadCredentials(identity);
    EXPECT_FALSE(altered.account->credential);
    EXPECT_EQ(altered.account->id, 42);

    ASSERT_TRUE(Crypto::SaveCredential(42, "secret-value", identity));
    std::filesystem::remove(Crypto::KeyFilePath());
    EXPECT_FALSE(Crypto::LoadCredentials(identity).account->credential);
    EXPECT_EQ(log.text().find("secret-value"), std::string::npos);
}

TEST_F(CryptoTest, LoggedInNeedsBothTheStoredIdAndTheFile) {
    struct Case {
        const char* name;
        bool file;
        std::int32_t storedId;
        bool loggedIn;
    };
    const Case cases[] = {{"no file, id set", false, 42, false},
                          {"file, id 0", true, 0, false},
                          {"file and id", true, 42, true},
                          {"nothing", false, 0, false}};
    for (const Case& c : cases) {
        std::filesystem::remove(Crypto::CredentialsFilePath());
        if (c.file) {
            ASSERT_TRUE(Crypto::SaveCredential(42, "x", identity));
        }
        EXPECT_EQ(Crypto::HasStoredCredentials(), c.file) << c.name;
        EXPECT_EQ(Crypto::IsLoggedIn(c.storedId), c.loggedIn) << c.name;
    }
}

TEST_F(CryptoTest, LoadStringCredentialsGivesTheStoredEnvelopeOrAFreshOne) {
    ASSERT_TRUE(Crypto::SaveCredential(42, "secret-value", identity));
    json stored = json::parse(Crypto::LoadStringCredentials(Crypto::CredentialsFilePath().string()));
    EXPECT_EQ(stored["account"]["id"], 42);
    EXPECT_EQ(stored["account"]["credential"].get<std::string>().rfind(Crypto::PROTECTED_PREFIX, 0), 0u);
    json fresh = json::parse(Crypto::LoadStringCredentials((dataDir / "missing").string()));
    EXPECT_EQ(fresh["apiVersion"], 1);
    EXPECT_FALSE(fresh["account"].contains("credential"));
}

TEST_F(CryptoTest, LoadsAndStoresFromManyThreadsNeverSeeAHalfWrittenFile) {
    ASSERT_TRUE(Crypto::SaveCredential(42, "cred-0", identity));
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                if (t % 2 == 0) {
                    Crypto::SaveCredential(42, "cred-" + std::to_string(i), identity);
                } else {
                    DataClass d = Crypto::LoadCredentials(identity);
                    if (!d.account || !d.account->credential || d.account->credential->rfind("cred-", 0) != 0) ++bad;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace tessaly
