#include "game/gameplay/InputScript.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/input/Input.h"
#include "game/gameplay/InputRecorder.h"
#include "game/state/Config.h"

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
        {R"({"frame":5})", "a line needs \"phase\", \"tap\", \"key\", \"wheel\" or \"back\""},
        {R"({"frame":5,"wheel":[0,1]})", "\"x\" and \"y\" are needed"},
        {R"({"frame":5,"wheel":1,"x":1,"y":2})", "\"wheel\" must be two numbers"},
        {R"({"frame":5,"wheel":[0,"up"],"x":1,"y":2})", "\"wheel\" must be two numbers"},
        {R"({"frame":5,"wheel":[0,1,2],"x":1,"y":2})", "\"wheel\" must be two numbers"},
        {R"({"frame":5,"wheel":[0,1],"x":1,"y":2,"finger":0})", "unknown member \"finger\""},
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

TEST(InputScript, ReadsKeyLinesAndRefusesBadOnes) {
    std::string error;
    auto events = InputScript::Parse("{\"frame\": 5, \"key\": \"D\", \"phase\": \"down\"}\n"
                                     "{\"frame\": 9, \"key\": \"Left Shift\", \"phase\": \"up\"}\n",
                                     error);
    ASSERT_TRUE(events) << error;
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].kind, Kind::KeyDown);
    EXPECT_EQ((*events)[0].key, "D");
    EXPECT_EQ((*events)[1].kind, Kind::KeyUp);
    EXPECT_EQ((*events)[1].key, "Left Shift");
    struct Case {
        const char* line;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {R"({"frame":5,"key":"D"})", "a key's \"phase\" must be \"down\" or \"up\""},
        {R"({"frame":5,"key":"D","phase":"move"})", "a key's \"phase\" must be \"down\" or \"up\""},
        {R"({"frame":5,"key":"","phase":"down"})", "\"key\" must be a key's name"},
        {R"({"frame":5,"key":7,"phase":"down"})", "\"key\" must be a key's name"},
        {R"({"frame":5,"key":"012345678901234567890123456789012","phase":"down"})", "\"key\" must be a key's name"},
        {R"({"frame":5,"key":"D","phase":"down","x":3})", "unknown member \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(InputScript::Parse(std::string("\n") + c.line, error));
        EXPECT_EQ(error.rfind("input line 2: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// What the recorder writes reads back as the same events: kinds, fingers, keys and every bit of
// the positions.
TEST(InputScript, ARecordingReadsBackAsTheEventsRecorded) {
    using engine::InputEvent;
    const std::vector<InputEvent> recorded = {
        {InputEvent::Kind::Down, 0, {333.33334f, 1919.9999f}, {}},
        {InputEvent::Kind::Move, 0, {1e-7f, -0.5f}, {}},
        {InputEvent::Kind::Up, 0, {540, 400}, {}},
        {InputEvent::Kind::Cancel, 3, {}, {}},
        {InputEvent::Kind::Back, 0, {}, {}},
        {InputEvent::Kind::KeyDown, 0, {}, "Keypad 4"},
        {InputEvent::Kind::KeyUp, 0, {}, "Keypad 4"},
        {InputEvent::Kind::Wheel, 0, {700.25f, 1300}, {}, {0, -2.5f}},
    };
    std::string text = "{\"recording\":1,\"build\":" + std::to_string(Config::APP_VERSION()) + ",\"fps\":144}\n";
    for (size_t i = 0; i < recorded.size(); ++i)
        text += InputRecorder::Line(static_cast<long long>(10 + i / 2), recorded[i]) + "\n";
    text += "{\"frame\":20,\"end\":true}\n";
    std::string error;
    std::optional<InputScript::Recording> recording;
    auto events = InputScript::Parse(text, error, &recording);
    ASSERT_TRUE(events) << error;
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->build, Config::APP_VERSION());
    EXPECT_EQ(recording->fps, 144);
    EXPECT_EQ(recording->endFrame, 20);
    ASSERT_EQ(events->size(), recorded.size());
    const Kind kinds[] = {Kind::Down, Kind::Move, Kind::Up, Kind::Cancel, Kind::Back, Kind::KeyDown, Kind::KeyUp,
                          Kind::Wheel};
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = (*events)[i];
        EXPECT_EQ(e.frame, static_cast<long long>(10 + i / 2));
        EXPECT_EQ(e.kind, kinds[i]);
        if (i < 3) {
            ASSERT_TRUE(e.position);
            EXPECT_EQ(e.position->x, recorded[i].position.x);   // bit for bit, not nearly
            EXPECT_EQ(e.position->y, recorded[i].position.y);
        }
    }
    EXPECT_EQ((*events)[3].finger, 3);
    EXPECT_EQ((*events)[5].key, "Keypad 4");
    ASSERT_TRUE((*events)[7].position);
    EXPECT_EQ((*events)[7].position->x, 700.25f);
    EXPECT_EQ((*events)[7].notches, (engine::Vec2{0, -2.5f}));
}

// A recording from another build or format, one cut short and one whose lines are mixed up stop
// with the line to look at.
TEST(InputScript, BadRecordingsNameTheirLine) {
    const std::string build = std::to_string(Config::APP_VERSION());
    const std::string head = "{\"recording\":1,\"build\":" + build + ",\"fps\":60}\n";
    const std::string body = "{\"frame\":3,\"key\":\"D\",\"phase\":\"down\"}\n"
                             "{\"frame\":4,\"key\":\"D\",\"phase\":\"up\"}\n";
    struct Case {
        const char* name;
        std::string text;
        const char* start;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another format", "{\"recording\":2,\"build\":" + build + ",\"fps\":60}\n" + body +
                               "{\"frame\":9,\"end\":true}\n",
         "input line 1: ", "another format"},
        {"no frame rate", "{\"recording\":1,\"build\":" + build + "}\n", "input line 1: ", "\"fps\""},
        {"cut after a whole line", head + body, "input line 4: ", "without its \"end\" line"},
        {"cut within a line", head + body + "{\"frame\":5,\"ke", "input line 4: ", "not a JSON object"},
        {"cut before its first event", head, "input line 2: ", "without its \"end\" line"},
        {"a header further down", body + head, "input line 3: ", "first line only"},
        {"an end without a header", body + "{\"frame\":9,\"end\":true}\n", "input line 3: ", "does not start as one"},
        {"a line after the end", head + body + "{\"frame\":9,\"end\":true}\n{\"frame\":10,\"back\":true}\n",
         "input line 5: ", "after the recording's \"end\""},
        {"an end before the last event", head + body + "{\"frame\":2,\"end\":true}\n", "input line 4: ",
         "ends before its last event"},
        {"frames going back", head + "{\"frame\":4,\"back\":true}\n{\"frame\":3,\"back\":true}\n", "input line 3: ",
         "comes after frame 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(InputScript::Parse(c.text, error));
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A recording replays in the build and at the frame rate it was made in, and stops after its last
// frame.
TEST(InputScript, ARecordingReplaysAtItsFrameRateAndStopsAfterItsLastFrame) {
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
        ("keys-recording-" + std::to_string(::getpid()) + ".jsonl");   // suites of two checkouts share the folder
    auto write = [&](int build) {
        std::ofstream out(file);
        out << "{\"recording\":1,\"build\":" << build << ",\"fps\":60}\n"
            << "{\"frame\":2,\"key\":\"D\",\"phase\":\"down\"}\n"
            << "{\"frame\":4,\"end\":true}\n";
    };
    std::string error;
    write(Config::APP_VERSION() + 1);
    EXPECT_FALSE(InputScript::LoadForRun(file, 60, error));
    EXPECT_EQ(error.rfind("input line 1: recorded by build " + std::to_string(Config::APP_VERSION() + 1), 0), 0u)
        << error;
    write(Config::APP_VERSION());
    EXPECT_FALSE(InputScript::LoadForRun(file, 144, error));
    EXPECT_EQ(error.rfind("input line 1: recorded at 60 frames a second", 0), 0u) << error;

    engine::HeadlessHost host(60);
    auto script = InputScript::LoadForRun(file, 60, error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->endFrame(), 4);
    host.Step(2);
    EXPECT_TRUE(engine::Input::keyHeld("D"));
    host.Step();
    EXPECT_FALSE(engine::Application::quitRequested());
    host.Step();   // frame 4, the last: the run stops after it
    EXPECT_TRUE(engine::Application::quitRequested());
    script.reset();
    engine::Engine::Reset();
    std::filesystem::remove(file);
}

} // namespace
} // namespace tessaly
