// Every reply as the game itself reads it: the game's reader is strict, so one member of the wrong
// kind would make it drop the whole reply. Rows the operator adds to the content folder that the
// game could not read are left out instead of spoiling the rest.
#include <functional>

#include "game/net/DataClass.h"
#include "game/net/JsonHelper.h"
#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

// The reply text of one socket exchange, read with the game's reader.
std::optional<DataClass> GameReads(int port, const json& request) {
    // Each failure, from connecting to parsing, ends in the same nullopt, so a caller learns that
    // no readable reply came but not which step failed.
    Conn c(port);
    if (!c.Ok() || !c.Send(Frame(request.dump()))) return std::nullopt;
    auto bytes = c.ReadToEnd();
    auto body = bytes ? Unframe(*bytes) : std::nullopt;
    if (!body) return std::nullopt;
    return JsonHelper::GetObject<DataClass>(*body);
}

TEST_F(ServerFixture, TheGameReadsEveryReply) {
    Start();
    // Registers a guest whose id and credential the later cases log in with. The check stops the
    // test when any part is absent, because the lines below dereference all of them.
    auto guest = GameReads(SocketPort(), {{"request", 1063}});
    ASSERT_TRUE(guest && guest->account && guest->account->credential && guest->account->gamerTag);
    EXPECT_EQ(guest->response, 100);
    EXPECT_GT(guest->account->id, 0);
    json session = {{"id", guest->account->id}, {"credential", *guest->account->credential}};

    struct Case {
        const char* name;
        json request;
        std::function<void(const DataClass&)> check;
    };
    // The cases run in this order against one server and one guest. Those whose check captures
    // `this` compare the reply with the fixture's `audio1`.
    const Case cases[] = {
        {"update info", {{"request", 1000}},
         [](const DataClass& r) {
             EXPECT_EQ(r.response, 100);
             ASSERT_TRUE(r.updateInfo);
             EXPECT_EQ(r.updateInfo->version, 90);
             EXPECT_EQ(r.updateInfo->changes, "New songs");
             EXPECT_TRUE(r.updateInfo->isForce);
         }},
        {"catalog", {{"request", 1041}},
         [](const DataClass& r) {
             ASSERT_TRUE(r.assets);
             ASSERT_EQ(r.assets->size(), 2u);
             const Asset& one = r.assets->front();
             EXPECT_EQ(one.name, "1");
             EXPECT_EQ(one.type, "Music");
             ASSERT_TRUE(one.metaData);
             EXPECT_EQ(one.metaData->count, 667);
             EXPECT_EQ(one.metaData->countB, 700);
             EXPECT_EQ(one.metaData->speedB, 1350);
             EXPECT_EQ(one.metaData->timeArriveB, 800);
             EXPECT_TRUE(one.metaData->UnLock);
             ASSERT_TRUE(one.md5);
             // An MD5 digest is 16 raw bytes, while its base64 text has 24 characters, so this
             // size shows that the reader has already decoded the text.
             EXPECT_EQ(one.md5->size(), 16u);
         }},
        {"store products", {{"request", 40000}},
         [](const DataClass& r) {
             EXPECT_EQ(r.response, 100);
             ASSERT_TRUE(r.products);
             ASSERT_EQ(r.products->size(), 5u);
             // Rows are picked by position, so the order of the store list is part of what is
             // checked: the video row first, a coins row second.
             const Product& video = (*r.products)[0];
             EXPECT_EQ(video.category, "video_ad");
             EXPECT_EQ(video.coins, 5);
             EXPECT_TRUE(video.name);   // a row is shown only when it has a name
             const Product& coins = (*r.products)[1];
             EXPECT_EQ(coins.category, "coins");
             EXPECT_EQ(coins.price, 10.0f);
             EXPECT_EQ(coins.coins, 100);
         }},
        {"video availability", {{"request", 1009}, {"subRequest", 1056}, {"account", session}},
         [](const DataClass& r) {
             EXPECT_EQ(r.response, 100);
             EXPECT_FALSE(r.message);   // a message would be shown in a dialog
         }},
        {"video with a wrong credential",
         {{"request", 1009}, {"subRequest", 1056}, {"account", {{"id", session["id"]}, {"credential", "x"}}}},
         [](const DataClass& r) {
             // The id is the real guest's and only the credential is wrong, so the refusal comes
             // from the credential. Unlike the accepted request above, it must carry a message.
             EXPECT_EQ(r.response, -100);
             EXPECT_TRUE(r.message);
         }},
        {"purchase", {{"request", 1009}, {"subRequest", 1116}, {"account", session},
                      {"product", {{"sku", "tessaly_consumable_coin_120"}}}},
         [](const DataClass& r) { EXPECT_EQ(r.response, 100); }},
        {"file hash", {{"request", 1125}, {"file", {{"name", "127.0.0.1:8080/tessaly/sound/Music-1.mp3"}}}},
         [this](const DataClass& r) {
             ASSERT_TRUE(r.file && r.file->md5);
             // The reader holds raw digest bytes, so they are encoded again to compare with the
             // base64 text computed from the audio.
             EXPECT_EQ(JsonHelper::EncodeBase64(*r.file->md5), Md5Base64(audio1));
         }},
        {"download", {{"request", 1042}, {"asset", {{"name", "1"}}}},
         [this](const DataClass& r) {
             ASSERT_TRUE(r.asset && r.asset->base64);
             Bytes bytes = JsonHelper::DecodeBase64(*r.asset->base64);
             // Built from iterators rather than a C string, so a zero byte in the audio would not
             // cut the comparison short.
             EXPECT_EQ(std::string(bytes.begin(), bytes.end()), audio1);
         }},
        {"unknown code", {{"request", 4242}},
         [](const DataClass& r) {
             EXPECT_EQ(r.response, -100);
             EXPECT_TRUE(r.message);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = GameReads(SocketPort(), c.request);
        // Stops the whole test at the first unreadable reply, since the next line dereferences it.
        ASSERT_TRUE(reply) << "the game could not read the reply";
        // An ASSERT that fails inside a check returns only from that lambda: the test is marked
        // failed, yet the loop goes on to the next case.
        c.check(*reply);
    }
}

TEST_F(ServerFixture, ContentRowsTheGameCannotReadAreLeftOut) {
    // Only rows 200 and 205 are fit to show. The others each break one thing: 201 has its price as
    // text, 202 has 4294967296 coins where an int32 ends at 2147483647, 203 repeats the sku that
    // the purchase case above buys, 204 spells a known member `Coins`, 206 has a price past the
    // float limit of about 3.4e38, and one entry is a string instead of an object.
    WriteFile(content / "store.json",
              R"([{"id":200,"name":"Extra","coins":7,"category":"video_ad"},)"
              R"({"id":201,"name":"Price as text","coins":7,"price":"10","category":"coins"},)"
              R"({"id":202,"name":"Too many coins","coins":4294967296,"category":"coins"},)"
              R"({"id":203,"name":"Same sku","coins":1,"price":1.0,"sku":"tessaly_consumable_coin_120","category":"coins"},)"
              R"({"id":204,"Coins":"in another case","category":"coins"},)"
              R"({"id":206,"name":"Price beyond a float","coins":1,"price":1e300,"sku":"huge","category":"coins"},)"
              R"("not a row",)"
              R"({"id":205,"name":"Last","coins":9,"price":2.5,"sku":"extra_9","category":"coins","isActive":true}])");
    WriteFile(content / "tessaly/sound/Music-3.mp3", "abc");
    // Songs 3 to 6 each get an audio file as well, so a song missing from the catalog is missing
    // because of its song.json. Here `count` is text instead of a number.
    WriteFile(content / "songs/3/song.json", R"({"metaData":{"name":"C","count":"many"}})");
    WriteFile(content / "tessaly/sound/Music-4.mp3", "abcd");
    // The number 1 does not pass for the boolean `UnLock`.
    WriteFile(content / "songs/4/song.json", R"({"metaData":{"name":"D","UnLock":1}})");
    WriteFile(content / "tessaly/sound/Music-5.mp3", "abcde");
    // The wrong kind sits outside `metaData` this time: `owned` is text.
    WriteFile(content / "songs/5/song.json", R"({"owned":"yes","metaData":{"name":"E"}})");
    WriteFile(content / "tessaly/sound/Music-6.mp3", "abcdef");
    // This one must stay: 12.0 has a fraction but a whole value, and the unknown member `extra`
    // does no harm.
    WriteFile(content / "songs/6/song.json", R"({"metaData":{"name":"F","count":12.0,"notes":"[]"},"extra":[1]})");
    Start();

    auto store = GameReads(SocketPort(), {{"request", 40000}});
    ASSERT_TRUE(store && store->products);
    std::vector<std::int32_t> ids;
    for (const Product& p : *store->products) ids.push_back(p.id);
    // Comparing whole vectors fixes the order too: ids 154 to 159 are not in the file written
    // above and come first, then the two good rows in file order.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{154, 157, 158, 159, 200, 205}));

    auto catalog = GameReads(SocketPort(), {{"request", 1041}});
    ASSERT_TRUE(catalog && catalog->assets);
    std::vector<std::string> names;
    for (const Asset& a : *catalog->assets) names.push_back(a.name.value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "6"}));
    // The last asset is song 6, going by the names just compared, and its 12.0 has arrived as the
    // integer 12.
    EXPECT_EQ(catalog->assets->back().metaData->count, 12);
}

} // namespace
} // namespace tessaly::server::test
