#include "game/gameplay/InputScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

using Kind = InputScript::Event::Kind;

TEST(InputScript, ReadsEveryKindOfLine) {
    const std::string script =
        "{\"frame\": 130, \"finger\": 0, \"phase\": \"up\", \"x\": 540, \"y\": 380}\n"
        "\n"
        "{\"frame\": 120, \"finger\": 0, \"phase\": \"down\", \"x\": 540.5, \"y\": 400}\n"
        "{\"frame\": 121.0, \"finger\": 2, \"phase\": \"move\", \"x\": -3, \"y\": 1e3}\r\n"
        "{\"frame\": 131, \"finger\": 0, \"phase\": \"cancel\"}\n"
        "{\"frame\": 200, \"tap\": 2}\n"
        "{\"frame\": 200, \"tap\": 3, \"y\": 900, \"finger\": 2147483647}\n"
        "{\"frame\": 300, \"back\": true}";
    std::string error;
    auto events = InputScript::Parse(script, error);
    ASSERT_TRUE(events) << error;
    ASSERT_EQ(events->size(), 7u);
    const std::vector<std::pair<long long, Kind>> expected = {
        {120, Kind::Down}, {121, Kind::Move}, {130, Kind::Up}, {131, Kind::Cancel},
        {200, Kind::Tap},  {200, Kind::Tap},  {300, Kind::Back}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*events)[i].frame, expected[i].first) << i;
        EXPECT_EQ((*events)[i].kind, expected[i].second) << i;
    }
    EXPECT_EQ((*events)[0].position->x, 540.5f);
    EXPECT_EQ((*events)[1].finger, 2);
    EXPECT_EQ((*events)[1].position->y, 1000.0f);
    EXPECT_FALSE((*events)[3].position);
    EXPECT_EQ((*events)[4].lane, 2);
    EXPECT_FALSE((*events)[4].y);
    EXPECT_EQ((*events)[5].finger, 2147483647);
    EXPECT_EQ((*events)[5].y, 900.0f);
}

// Every member is checked for its type and range; a bad line stops the script with its number
// and the reason, never with an exception or a converted out-of-range value.
TEST(InputScript, BadLinesNameTheirLineAndReason) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {R"({"tap":1})", "\"frame\" must be a whole number from 1"},
        {R"({"frame":0,"tap":1})", "\"frame\" must be a whole number from 1"},
        {R"({"frame":1.5,"tap":1})", "\"frame\" must be a whole number from 1"},
        {R"({"frame":"1","tap":1})", "\"frame\" must be a whole number from 1"},
        {R"({"frame":1e300,"tap":1})", "\"frame\" must be a whole number from 1"},
        {R"({"frame":9223372036854775808,"tap":1})", "\"frame\" must be a whole number from 1"},
        {R"({"frame":18446744073709551615,"tap":1})", "\"frame\" must be a whole number from 1"},
        {R"({"frame":1,"tap":4})", "\"tap\" must be a lane from 0 to 3"},
        {R"({"frame":1,"tap":"2"})", "\"tap\" must be a lane from 0 to 3"},
        {R"({"frame":1,"tap":1,"finger":"x"})", "\"finger\" must be a whole number from 0"},
        {R"({"frame":1,"tap":1,"finger":-1})", "\"finger\" must be a whole number from 0"},
        {R"({"frame":1,"tap":1,"finger":3.67e101})", "\"finger\" must be a whole number from 0"},
        {R"({"frame":1,"tap":1,"finger":2147483648})", "\"finger\" must be a whole number from 0"},
        {R"({"frame":1,"tap":1,"y":"high"})", "\"y\" must be a number a float can hold"},
        {R"({"frame":1,"tap":1,"y":1e300})", "\"y\" must be a number a float can hold"},
        {R"({"frame":1,"tap":1,"x":5})", "unknown member \"x\""},
        {R"({"frame":5,"phase":5,"finger":0,"x":1,"y":2})", "\"phase\" must be"},
        {R"({"frame":5,"phase":"hover","finger":0,"x":1,"y":2})", "\"phase\" must be"},
        {R"({"frame":5,"phase":"down","x":1,"y":2})", "\"finger\" is missing"},
        {R"({"frame":5,"phase":"down","finger":0.5,"x":1,"y":2})", "\"finger\" must be a whole number from 0"},
        {R"({"frame":5,"phase":"down","finger":0,"x":1})", "\"x\" and \"y\" are needed"},
        {R"({"frame":5,"phase":"down","finger":0,"x":null,"y":2})", "\"x\" must be a number a float can hold"},
        {R"({"frame":5,"phase":"move","finger":0,"x":-1e39,"y":2})", "\"x\" must be a number a float can hold"},
        {R"({"frame":5,"phase":"down","finger":0,"x":1,"y":2,"lane":1})", "unknown member \"lane\""},
        {R"({"frame":5})", "a line needs \"phase\", \"tap\", \"key\" or \"back\""},
        {R"({"frame":5,"back":1})", "\"back\" must be true"},
        {R"({"frame":5,"back":true,"finger":1})", "unknown member \"finger\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string script = std::string("{\"frame\":1,\"tap\":0}\n\n") + c.line + "\n{\"frame\":9,\"tap\":0}\n";
        std::string error;
        EXPECT_FALSE(InputScript::Parse(script, error));
        EXPECT_EQ(error.rfind("input line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace
} // namespace tessaly
