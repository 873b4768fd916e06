#include "game/net/JsonHelper.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "protocol/Codes.h"
#include "game/net/DataClass.h"
#include "game/net/IpApiData.h"
#include "NetTestServers.h"

namespace tessaly {
namespace {

using nlohmann::json;

ClientIdentity Persian42() {
    ClientIdentity id;
    id.userId = 42;
    id.language = "FA";
    return id;
}

// A chart entry as the game's chart files hold them: any record with a members list reads as a list.
struct ChartNote {
    std::int32_t time = 0;
    std::int32_t lane = 0;
    std::int32_t length = 0;
    static constexpr auto Members() {
        return std::tuple{Field{"time", &ChartNote::time}, Field{"lane", &ChartNote::lane},
                          Field{"length", &ChartNote::length}};
    }
};

TEST(JsonHelper, CatalogRequestHoldsTheIdentityMembersInAnyOrder) {
    DataClass request(Persian42());
    request.request = Codes::REQUEST_GET_ASSETS_DATA;
    auto text = JsonHelper::GetString(request);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find_first_of(" \n\t"), std::string::npos) << *text;
    EXPECT_EQ(json::parse(*text), json::parse(R"({"account":{"id":42},"appName":"Tessaly","appVersion":83.0,
        "platform":"Android","language":"FA","market":"GooglePlay","apiVersion":1,"request":1041})"));
    EXPECT_NE(text->find("\"appVersion\":83.0"), std::string::npos) << *text;
}

TEST(JsonHelper, FreshEnvelopeOfAPlayerWithoutIdWritesAnEmptyAccount) {
    auto text = JsonHelper::GetString(DataClass(ClientIdentity{}));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"account\":{}"), std::string::npos) << *text;
    for (const char* absent : {"userID", "response", "subRequest", "country", "products", "gameName"}) {
        EXPECT_EQ(text->find(absent), std::string::npos) << absent << " in " << *text;
    }
}

TEST(JsonHelper, FloatsAreShortestWithAFractionalPart) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{83.0f, "83.0"}, {10.0f, "10.0"}, {0.1f, "0.1"}, {1.5f, "1.5"},
                          {-2.0f, "-2.0"}, {1e20f, "1.0e+20"}, {3.4028235e38f, "3.4028235e+38"}};
    for (const Case& c : cases) {
        Product p;
        p.price = c.value;
        auto text = JsonHelper::GetString(p);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, std::string("{\"price\":") + c.text + "}") << c.value;
        auto back = JsonHelper::GetObject<Product>(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->price, c.value) << *text;
    }
    // Beyond a float's range: unreadable, not infinity (which could not be written again).
    test::LogCapture rangeLog;
    for (const char* beyond : {R"({"appVersion":1e39})", R"({"products":[{"price":-3.5e38}]})", R"({"appVersion":1e400})"}) {
        EXPECT_FALSE(JsonHelper::GetObject<DataClass>(std::string(beyond))) << beyond;
    }
    EXPECT_NE(rangeLog.text().find("out of range"), std::string::npos) << rangeLog.text();
    Product bad;
    bad.price = std::numeric_limits<float>::quiet_NaN();
    test::LogCapture log;
    EXPECT_FALSE(JsonHelper::GetString(bad));
    EXPECT_NE(log.text(), "");
}

// The checked conversions for numbers from outside: in range or null, never a converted value
// outside the range (the edges of 64 bits included, where a double rounds up to 2^63).
TEST(JsonHelper, WholeAndSingleNumbersAreCheckedBeforeTheyAreConverted) {
    constexpr long long MAX = std::numeric_limits<long long>::max(), MIN = std::numeric_limits<long long>::min();
    struct Case {
        const char* json;
        long long low, high;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {"7", 0, 9, 7},          {"7.0", 0, 9, 7},     {"-0.0", 0, 9, 0},       {"10", 0, 9, std::nullopt},
        {"-1", 0, 9, std::nullopt}, {"7.5", 0, 9, std::nullopt}, {"\"7\"", 0, 9, std::nullopt},
        {"true", 0, 9, std::nullopt}, {"null", 0, 9, std::nullopt}, {"1e300", MIN, MAX, std::nullopt},
        {"-1e300", MIN, MAX, std::nullopt}, {"9223372036854775807", MIN, MAX, MAX},
        {"9223372036854775808", MIN, MAX, std::nullopt}, {"18446744073709551615", MIN, MAX, std::nullopt},
        {"9223372036854775807.0", MIN, MAX, std::nullopt},   // the double is 2^63
        {"-9223372036854775808", MIN, MAX, MIN}, {"-9223372036854775808.0", MIN, MAX, MIN},
        {"2147483647", -2147483648LL, 2147483647, 2147483647},
        {"2147483648", -2147483648LL, 2147483647, std::nullopt},
        {"5", -3, -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonHelper::WholeNumber(json::parse(c.json), c.low, c.high), c.expected) << c.json;
    EXPECT_EQ(JsonHelper::SingleNumber(json::parse("1.5")), 1.5f);
    EXPECT_EQ(JsonHelper::SingleNumber(json::parse("3.4028235e38")), std::numeric_limits<float>::max());
    EXPECT_EQ(JsonHelper::SingleNumber(json::parse("3.5e38")), std::nullopt);
    EXPECT_EQ(JsonHelper::SingleNumber(json::parse("-1e300")), std::nullopt);
    EXPECT_EQ(JsonHelper::SingleNumber(json::parse("\"1\"")), std::nullopt);
}

TEST(JsonHelper, IntegerVersionReadsBackAsFloat) {
    auto reply = JsonHelper::GetObject<DataClass>(std::string(R"({"appVersion":83})"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->appVersion, 83.0f);
    EXPECT_EQ(*JsonHelper::GetString(*reply), R"({"appVersion":83.0})");
}

TEST(JsonHelper, BytesAreStandardBase64AndInt64IsWrittenInFull) {
    FileClass file;
    file.md5 = Bytes{0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    file.size = 9007199254740993LL;   // not representable as a double
    auto text = JsonHelper::GetString(file);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"size":9007199254740993,"md5":"1B2M2Y8AsgTpgAmY7PhCfg=="})");
    auto back = JsonHelper::GetObject<FileClass>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, file);

    test::LogCapture log;
    EXPECT_FALSE(JsonHelper::GetObject<FileClass>(std::string(R"({"md5":"not base64!"})")));
    EXPECT_NE(log.text().find("\nJSON : "), std::string::npos);
}

TEST(JsonHelper, EmptyStringsAndListsAreWrittenDefaultsAreNot) {
    DataClass data = DataClass::Empty();
    data.message = "";
    data.products = std::vector<Product>{};
    data.account = AccountData{};
    data.account->permissions = std::set<std::string>{};
    EXPECT_EQ(*JsonHelper::GetString(data), R"({"account":{"permissions":[]},"products":[],"message":""})");
    EXPECT_EQ(*JsonHelper::GetString(DataClass::Empty()), "{}");
}

TEST(JsonHelper, TextsThatHoldNoRecordReadAsNull) {
    auto empty = JsonHelper::GetObject<DataClass>(std::string("{}"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->response, 0);
    EXPECT_EQ(*empty, DataClass::Empty());

    test::LogCapture log;
    EXPECT_FALSE(JsonHelper::GetObject<DataClass>(std::string("null")));
    EXPECT_FALSE(JsonHelper::GetObject<DataClass>(std::string("")));
    EXPECT_FALSE(JsonHelper::GetObject<DataClass>(std::nullopt));
    EXPECT_EQ(log.text(), "");
    // Unreadable: logged with the text.
    for (const char* bad : {"{", "[1,2]", R"({"request":"ten"})", R"({"request":4294967296})", R"({"account":5})"}) {
        EXPECT_FALSE(JsonHelper::GetObject<DataClass>(std::string(bad))) << bad;
    }
    EXPECT_NE(log.text().find(std::string("\nJSON : ") + R"({"request":"ten"})"), std::string::npos) << log.text();
}

TEST(JsonHelper, UndeclaredMembersAreIgnoredAndNamesMatchWithoutCase) {
    auto reply = JsonHelper::GetObject<DataClass>(std::string(R"({"RESPONSE":100,"Request":7,"request":1041,
        "assets":[{"name":"1","type":"Music","metaData":{"name":"Ava","unlock":true,"notes":"[{\"time\":1}]",
        "TimeArriveB":300}}],"somethingNew":{"deep":[1,2,3]}})"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->response, 100);
    EXPECT_EQ(reply->request, 1041) << "the exact name wins over a case-insensitive one";
    ASSERT_TRUE(reply->assets);
    ASSERT_EQ(reply->assets->size(), 1u);
    const Asset& song = reply->assets->front();
    EXPECT_EQ(song.name, "1");
    EXPECT_EQ(song.type, "Music");
    ASSERT_TRUE(song.metaData);
    EXPECT_TRUE(song.metaData->UnLock);
    EXPECT_EQ(song.metaData->timeArriveB, 300);
    EXPECT_EQ(*JsonHelper::GetString(*song.metaData), R"({"name":"Ava","timeArriveB":300,"UnLock":true})");
}

TEST(JsonHelper, SetDataGivesAnEnvelopeWithoutAccountTheStoredId) {
    auto read = JsonHelper::GetObject<DataClass>(std::string(R"({"message":"kept","account":null})"));
    ASSERT_TRUE(read);
    ASSERT_FALSE(read->account);
    ClientIdentity id = Persian42();
    id.storedUserId = 77;
    id.country = "DE";
    read->SetData(id);
    ASSERT_TRUE(read->account);
    EXPECT_EQ(read->account->id, 77);
    EXPECT_EQ(read->userID, 77);
    EXPECT_EQ(read->message, "kept");
    EXPECT_EQ(read->language, "FA");
    EXPECT_EQ(read->country, "DE");
    EXPECT_EQ(read->platform, "Android");
    EXPECT_EQ(read->apiVersion, 0) << "SetData leaves apiVersion as read";
}

TEST(JsonHelper, EveryMemberKindSurvivesARoundTrip) {
    DataClass data(Persian42());
    data.account->credential = "secret";
    data.account->phoneNumber = -9223372036854775807LL - 1;
    data.account->permissions = std::set<std::string>{"a", "b"};
    data.file = FileClass{};
    data.file->blob = Bytes{0, 1, 2, 255};
    data.products = std::vector<Product>{Product{}, Product{}};
    (*data.products)[1].consumable = true;
    (*data.products)[1].name = "فروشگاه \"ویژه\"\n";
    data.unlockList = std::map<std::string, bool>{{"Exo", true}, {"Ava", false}};
    data.updateInfo = UpdateInfoClass{90, "changes", true};
    data.ad = AdData{"Tapsell", "zone", true};
    auto text = JsonHelper::GetString(data);
    ASSERT_TRUE(text);
    auto back = JsonHelper::GetObject<DataClass>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data) << *text;
}

TEST(JsonHelper, TextThatIsNotUtf8CannotBeWritten) {
    IpApiData data;
    data.countryCode = std::string("\xff\xfe");
    test::LogCapture log;
    EXPECT_FALSE(JsonHelper::GetString(data));
    EXPECT_NE(log.text(), "");
}

TEST(JsonHelper, ListsOfAnyRecordReadAndBadTextReachesTheCaller) {
    auto notes = JsonHelper::GetList<ChartNote>(std::string(R"([{"time":100,"lane":2},{"Time":250,"length":40}])"));
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 2u);
    EXPECT_EQ((*notes)[0].lane, 2);
    EXPECT_EQ((*notes)[1].time, 250);
    EXPECT_EQ((*notes)[1].length, 40);
    EXPECT_EQ(*JsonHelper::GetString(*notes), R"([{"time":100,"lane":2},{"time":250,"length":40}])");

    EXPECT_FALSE(JsonHelper::GetList<ChartNote>(std::string("null")));
    EXPECT_FALSE(JsonHelper::GetList<ChartNote>(std::string("")));
    EXPECT_THROW(JsonHelper::GetList<ChartNote>(std::string("[{")), JsonError);
    EXPECT_THROW(JsonHelper::GetList<ChartNote>(std::string(R"({"time":1})")), JsonError);
    Bytes bytes{'[', '{', '"', 't', 'i', 'm', 'e', '"', ':', '5', '}', ']'};
    auto fromBytes = JsonHelper::GetList<ChartNote>(&bytes);
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(fromBytes->at(0).time, 5);
}

TEST(JsonHelper, ObjectsFromBytesAreNullForAnotherKindAndThrowOnBadText) {
    Bytes object{'{', '"', 'c', 'o', 'u', 'n', 't', 'r', 'y', 'C', 'o', 'd', 'e', '"', ':', '"', 'd', 'e', '"', '}'};
    auto ip = JsonHelper::GetObject<IpApiData>(&object);
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->countryCode, "de");
    Bytes array{'[', ']'};
    EXPECT_FALSE(JsonHelper::GetObject<IpApiData>(&array));
    EXPECT_FALSE(JsonHelper::GetObject<IpApiData>(static_cast<const Bytes*>(nullptr)));
    Bytes broken{'{', '"'};
    EXPECT_THROW(JsonHelper::GetObject<IpApiData>(&broken), JsonError);
}

TEST(JsonHelper, SetsAndIntArrays) {
    auto set = JsonHelper::GetSet<std::string>(std::string(R"(["b","a","b"])"));
    ASSERT_TRUE(set);
    EXPECT_EQ(*set, (std::set<std::string>{"a", "b"}));
    auto arr = JsonHelper::GetArr(std::string("[3,-1,2147483647]"));
    ASSERT_TRUE(arr);
    EXPECT_EQ(*arr, (std::vector<std::int32_t>{3, -1, 2147483647}));
    test::LogCapture log;
    EXPECT_FALSE(JsonHelper::GetArr(std::string("[2147483648]")));
    EXPECT_FALSE(JsonHelper::GetSet<std::string>(std::string("[1]")));
    EXPECT_FALSE(JsonHelper::GetArr(std::string("null")));
    Bytes broken{'['};
    EXPECT_THROW(JsonHelper::GetSet<std::string>(&broken), JsonError);
}

TEST(JsonHelper, OrderedMapsKeepTheirOrder) {
    OrderedMap<bool> unlocks{{"Exo", true}, {"Zed", true}, {"Ava", false}};
    EXPECT_EQ(*JsonHelper::GetString(unlocks), R"({"Exo":true,"Zed":true,"Ava":false})");
}

// A reply that does not read is logged with its text, and the parser's message quotes the text
// around the fault: neither may show any piece of a credential, whatever the reply looks like.
TEST(JsonHelper, NoLogLineShowsACredentialOfAnUnreadableReply) {
    test::FreshDataFolder();
    const std::string secret = "Qz7Wx4Kp9Rt2Lm8N";
    const std::vector<std::string> replies = {
        R"({"account":{"credential":"SECRET"} broken)",
        R"({"account":{"credential":"SECRET)",
        R"({"account":{"credential":"SECRET"}, "id":)",
        R"({"account":{"credential":"SEC\"RET"} broken)",
        R"({"account":{"credential":"SEC\\RET\u12"}})",
        R"({"account":{"credential":"SECRET)" "\x01" R"("}})",
        R"({"account":{"credential":SECRET}})",
        R"({"account":{"credential":["SECRET"]],"x":1})",
        R"({"account":{"cr\u0065dential":"SECRET"},"request":"x"})",
        R"({"account":{"CREDENTIA\u004C":"SECRET","id":"seven"}})",
        R"({"account":{"credential":"SECRET","id":1e999}})",
        R"({"request":"{\"account\":{\"cr\\u0065dential\":\"SECRET\"}}"})",
    };
    test::LogOutput output;
    for (std::string reply : replies) {
        reply.replace(reply.find("SEC"), 3, secret.substr(0, 8));
        if (auto at = reply.find("RET"); at != std::string::npos) reply.replace(at, 3, secret.substr(8));
        EXPECT_FALSE(JsonHelper::GetObject<DataClass>(reply)) << reply;
    }
    const std::string shown = output.Stop();
    EXPECT_NE(shown.find("\nJSON : "), std::string::npos) << shown;
    EXPECT_NE(shown.find("column"), std::string::npos) << shown;   // the parser's position stays
    EXPECT_EQ(test::PieceShown(shown, secret), "") << shown;
}

TEST(JsonHelper, CredentialsInUnreadableTextAreMaskedInTheLog) {
    test::LogCapture log;
    EXPECT_FALSE(JsonHelper::GetObject<DataClass>(std::string(R"({"account":{"credential":"hunter2"},"request":"x"})")));
    EXPECT_NE(log.text().find("\nJSON : "), std::string::npos);
    EXPECT_EQ(log.text().find("hunter2"), std::string::npos) << log.text();
}

} // namespace
} // namespace tessaly
