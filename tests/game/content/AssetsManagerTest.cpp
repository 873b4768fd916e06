// The song catalog: the load at start with its fallbacks, the refresh from the game server, and
// the single-file download, against the reference server (or a stub) on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/content/AssetsManager.h"
#include "game/content/Base64Helper.h"
#include "game/content/ContentFixture.h"
#include "game/net/JsonHelper.h"
#include "game/state/AccountManager.h"

using namespace tessaly;
using namespace tessaly::test;

namespace {

class AssetsManagerTest : public ContentFixture {
protected:
    // Runs the refresh to its end.
    void Refresh() {
        AssetsManager::CheckAssets();
        EXPECT_FALSE(StartupGate::loadCatalogMusic);   // the gate waits for the refresh
        ASSERT_TRUE(StepUntil([] { return !AssetsManager::refreshing(); }));
        EXPECT_TRUE(StartupGate::loadCatalogMusic);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& a : SharedData::AssetsCatalog) names.push_back(a.name.value_or("?"));
        return names;
    }
};

} // namespace

TEST_F(AssetsManagerTest, FirstStartWithoutNetworkKeepsTheBuiltInCatalogAndSeedsTheUnlockList) {
    UseGameServer(ClosedPort(), "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/tessaly/api/v1/");
    AssetsManager::LoadStoredCatalog();
    EXPECT_TRUE(StartupGate::loadCatalogMusic);
    EXPECT_EQ(Names(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // The built-in text is stored unchanged, charts included.
    EXPECT_EQ(AccountManager::GetCatalogList(), SharedData::FirstCatalogListMusic);
    EXPECT_NE(AccountManager::GetCatalogList().find("\"notes\""), std::string::npos);
    EXPECT_EQ(AccountManager::GetCatalogUnlock(), R"({"Exo":true})");
    ASSERT_EQ(SharedData::UnlockList.size(), 1u);

    Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(AccountManager::GetCatalogList(), SharedData::FirstCatalogListMusic);
}

TEST_F(AssetsManagerTest, StoredTextsAreReadAndUnreadableOnesFallBack) {
    struct Case {
        const char* catalog;
        const char* unlock;
        std::vector<std::string> names;
        const char* storedCatalogAfter;   // null: the built-in text
        const char* unlockAfter;
    };
    const Case cases[] = {
        {R"([{"name":"7","type":"Music"}])", R"({"A":false,"B":true})", {"7"}, R"([{"name":"7","type":"Music"}])",
         R"({"A":false,"B":true})"},
        {"{not json", "[true]", {"1", "2", "3", "4", "5"}, nullptr, R"({"Exo":true})"},
        {R"({"name":"7"})", R"({"A":"yes"})", {"1", "2", "3", "4", "5"}, nullptr, R"({"Exo":true})"},
        {"[]", "{}", {}, "[]", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalog);
        AccountManager::SetCatalogList(c.catalog);
        AccountManager::SetCatalogUnlock(c.unlock);
        AssetsManager::LoadStoredCatalog();
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(AccountManager::GetCatalogList(), c.storedCatalogAfter ? c.storedCatalogAfter
                                                                         : SharedData::FirstCatalogListMusic);
        EXPECT_EQ(AccountManager::GetCatalogUnlock(), c.unlockAfter);
    }
}

TEST_F(AssetsManagerTest, TheReferenceServersCatalogReplacesTheStoredOne) {
    WriteFile(content / "tessaly/sound/Music-6.mp3", ToneMp3(0.2, 660));
    WriteFile(content / "songs/6/song.json", R"({"name":"6","type":"Music","metaData":{"name":"F","currency":2,"valueCurrency":50}})");
    StartServer();
    AssetsManager::LoadStoredCatalog();
    const std::vector<Asset>* list = &SharedData::AssetsCatalog;
    Refresh();
    EXPECT_EQ(&SharedData::AssetsCatalog, list);   // the same list object, new content
    EXPECT_EQ(Names(), (std::vector<std::string>{"1", "6"}));
    auto stored = JsonHelper::GetList<Asset>(AccountManager::GetCatalogList());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, SharedData::AssetsCatalog);
    EXPECT_EQ(SharedData::AssetsCatalog[1].metaData->valueCurrency, 50);
}

// The server's reply is read whatever `response` says; undeclared members such as the charts are
// dropped from the stored text, and members at their defaults are left out.
TEST_F(AssetsManagerTest, ACatalogWithResponseNokStillReplacesAndKeepsOnlyDeclaredMembers) {
    StubServer stub;
    stub.Set("/tessaly/api/v1/",
             {200, R"({"response":-100,"assets":[{"name":"3","type":"Music","metaData":{"name":"C",)"
                   R"("title":"Three","currency":5,"valueCurrency":50,"notes":"[{\"time\":1}]"},"extra":[1]}]})"});
    UseStub(stub);
    AssetsManager::LoadStoredCatalog();
    Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"3"}));
    EXPECT_EQ(AccountManager::GetCatalogList(),
              R"([{"name":"3","type":"Music","metaData":{"name":"C","title":"Three","currency":5,"valueCurrency":50}}])");
}

TEST_F(AssetsManagerTest, ARefreshWithoutAssetsLeavesTheCatalogAndAnEmptyListEmptiesIt) {
    StubServer stub;
    UseStub(stub);
    AccountManager::SetCatalogList(R"([{"name":"7"}])");
    AssetsManager::LoadStoredCatalog();
    stub.Set("/tessaly/api/v1/", {200, R"({"response":100})"});
    Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"7"}));
    EXPECT_EQ(AccountManager::GetCatalogList(), R"([{"name":"7"}])");

    stub.Set("/tessaly/api/v1/", {200, R"({"response":100,"assets":[]})"});
    Refresh();
    EXPECT_TRUE(SharedData::AssetsCatalog.empty());
    EXPECT_EQ(AccountManager::GetCatalogList(), "[]");
}

TEST_F(AssetsManagerTest, DownloadAssetDecodesTheServersBase64) {
    StartServer();
    std::optional<APIs::Download> got;
    AssetsManager::downloadAsset("1", [&](APIs::Download d) { got = std::move(d); });
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->bytes.has_value()) << got->error;
    EXPECT_EQ(std::string(got->bytes->begin(), got->bytes->end()), songAudio);

    StubServer stub;
    UseStub(stub);
    stub.Set("/tessaly/api/v1/", {200, R"({"response":100,"asset":{"name":"1","base64":"not base64!"}})"});
    got.reset();
    AssetsManager::downloadAsset("1", [&](APIs::Download d) { got = std::move(d); });
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->bytes.has_value());
    EXPECT_FALSE(got->error.empty());
}

TEST(Base64HelperTest, EncodesAndDecodesTheStandardAlphabetAndRefusesOtherText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff", "+/8="}};
    for (const auto& [plain, text] : cases) {
        Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64Helper::encode(bytes), text);
        EXPECT_EQ(Base64Helper::decode(text), bytes);
    }
    for (const char* bad : {"Zg=", "Z===", "Zm9v!", "-_8="}) EXPECT_ANY_THROW(Base64Helper::decode(bad)) << bad;
}
