#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {
namespace {

struct MaskCase {
    const char* name;
    std::string input;
    std::string expected;
    std::vector<std::string> secrets;   // must not appear in the output
};

const std::vector<MaskCase>& MaskCases() {
    static const std::vector<MaskCase> cases = {
        {"string", R"({"id":7,"credential":"s3cr3t","name":"ali"})", R"({"id":7,"credential":"***","name":"ali"})",
         {"s3cr3t"}},
        {"other case", R"({"Credential":"s3cr3t","CREDENTIAL":"t0p"})", R"({"Credential":"***","CREDENTIAL":"***"})",
         {"s3cr3t", "t0p"}},
        {"number", R"({"credential":123456,"x":1})", R"({"credential":"***","x":1})", {"123456"}},
        {"null", R"({"credential":null})", R"({"credential":"***"})", {"null"}},
        {"object", R"({"credential":{"key":"k9k9","iv":[1,2,{"t":"}"}]},"after":true})",
         R"({"credential":"***","after":true})", {"k9k9", "iv"}},
        {"array", R"({"credential":["a1b2",{"c":"d"}],"z":0})", R"({"credential":"***","z":0})", {"a1b2"}},
        {"escaped quotes", R"({"credential":"ab\"cd\\\"ef\\","next":"ok"})", R"({"credential":"***","next":"ok"})",
         {"ab", "cd", "ef"}},
        {"spaces", "{ \"credential\" :\n\t \"s3cr3t\" , \"a\" : 1 }", "{ \"credential\" :\n\t \"***\" , \"a\" : 1 }",
         {"s3cr3t"}},
        {"nested deep", R"({"a":{"b":[{"c":{"account":{"credential":"deep1"}}}]}})",
         R"({"a":{"b":[{"c":{"account":{"credential":"***"}}}]}})", {"deep1"}},
        {"several", R"([{"credential":"one1"},{"credential":"two2"},{"x":{"credential":3333}}])",
         R"([{"credential":"***"},{"credential":"***"},{"x":{"credential":"***"}}])", {"one1", "two2", "3333"}},
        {"truncated string", R"({"id":1,"credential":"s3cr)", R"({"id":1,"credential":"***")", {"s3cr"}},
        {"truncated object", R"({"credential":{"key":"k9k9","iv":"ab)", R"({"credential":"***")", {"k9k9", "ab"}},
        {"truncated number", R"({"credential":98765)", R"({"credential":"***")", {"98765"}},
        {"cut before value", R"({"credential": )", R"({"credential": )", {}},
        {"no credential", R"({"userId":5,"credentials_hint":"x","note":"credential"})",
         R"({"userId":5,"credentials_hint":"x","note":"credential"})", {}},
        {"name as a value", R"(["credential","plain"])", R"(["credential","plain"])", {}},
        {"json inside a string", R"({"body":"{\"credential\":\"in\\\"ner\",\"a\":1}"})",
         R"({"body":"{\"credential\":\"***\",\"a\":1}"})", {"in", "ner"}},
        {"log line around json", R"(sent json={"credential":"s3cr3t"} to 127.0.0.1)",
         R"(sent json={"credential":"***"} to 127.0.0.1)", {"s3cr3t"}},
        {"escaped name", R"({"cr\u0065dential":"s3cr3t","\u0063REDENTIA\u004c":"t0p","x":1})",
         R"({"cr\u0065dential":"***","\u0063REDENTIA\u004c":"***","x":1})", {"s3cr3t", "t0p"}},
        {"escaped name not matching", R"({"cr\u0065dentials":"open","credentia\u006":"open2"})",
         R"({"cr\u0065dentials":"open","credentia\u006":"open2"})", {}},
        {"escaped name inside a string", R"({"body":"{\"cr\\u0065dential\":\"in\\\"ner\"}"})",
         R"({"body":"{\"cr\\u0065dential\":\"***\"}"})", {"in", "ner"}},
        {"pretty json inside a string", R"({"body":"{\n  \"credential\" : 12345,\n  \"a\": 1}"})",
         R"({"body":"{\n  \"credential\" : \"***\",\n  \"a\": 1}"})", {"12345"}},
        {"two levels down", R"({"a":"{\"b\":\"{\\\"credential\\\":\\\"deep2\\\"}\"}"})",
         R"({"a":"{\"b\":\"{\\\"credential\\\":\\\"***\\\"}\"}"})", {"deep2"}},
        {"escaped quote then garbage", R"({"account":{"credential":"SEC\"RET"} broken)",
         R"({"account":{"credential":"***"} broken)", {"SEC", "RET"}},
        {"quote written as an escape", R"({"credential":"ab\u0022cd","z":0})", R"({"credential":"***","z":0})",
         {"ab", "cd"}},
        {"not json", "credential: s3cr3t", "credential: s3cr3t", {}},
        {"empty", "", "", {}},
    };
    return cases;
}

TEST(MaskCredentials, MasksEveryCredentialValue) {
    for (const MaskCase& c : MaskCases()) {
        SCOPED_TRACE(c.name);
        std::string masked = Log::MaskCredentials(c.input);
        EXPECT_EQ(masked, c.expected);
        for (const std::string& secret : c.secrets) EXPECT_EQ(masked.find(secret), std::string::npos) << secret;
    }
}

// Every prefix of a text with secrets: cut anywhere, the masked text never shows a whole secret
// that lies after the member name, and masking never fails.
TEST(MaskCredentials, AnyTruncationHidesTheSecret) {
    const std::vector<std::string> texts = {
        R"({"account":{"id":3,"credential":"Zx9Qw7Zx9Qw7"},"list":[{"Credential":{"k":"Yy8Yy8Yy8"}}]})",
        R"({"account":{"id":3,"cr\u0065dential":"Zx9Q\"w7Zx9Qw7"},"l":[{"CREDENTIA\u004C":["Yy8Yy8Yy8"]}]})",
        R"({"body":"{\"account\":{\"cr\\u0065dential\":\"Zx9Q\\\"w7Zx9Qw7\"},\"x\":{\"credential\":[\"Yy8Yy8\"]}}"})",
    };
    for (const std::string& text : texts) {
        for (std::size_t n = 0; n <= text.size(); ++n) {
            std::string masked = Log::MaskCredentials(text.substr(0, n));
            EXPECT_EQ(masked.find("Zx9Q"), std::string::npos) << text.substr(0, n) << " -> " << masked;
            EXPECT_EQ(masked.find("w7Zx"), std::string::npos) << text.substr(0, n) << " -> " << masked;
            EXPECT_EQ(masked.find("Yy8Y"), std::string::npos) << text.substr(0, n) << " -> " << masked;
        }
    }
}

TEST(MaskCredentials, ArbitraryBytesNeverCrash) {
    std::string noise;
    unsigned state = 12345;
    for (int round = 0; round < 2000; ++round) {
        noise.clear();
        for (int i = 0; i < 64; ++i) {
            state = state * 1103515245u + 12345u;
            const char pieces[] = "\"\\:{}[],credential ";
            noise += pieces[(state >> 16) % (sizeof pieces - 1)];
        }
        std::string masked = Log::MaskCredentials(noise);
        EXPECT_LE(masked.size(), noise.size() * 4);
    }
}

} // namespace
} // namespace engine
