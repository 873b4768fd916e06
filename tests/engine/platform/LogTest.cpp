#include <gtest/gtest.h>

#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "engine/platform/Files.h"
#include "engine/platform/HostOptions.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The log file's name is the program's (its host options).
class LogFile : public ::testing::Test {
protected:
    void SetUp() override { HostOptions::Set({.appName = "Sample", .logFile = "sample.log"}); }
    void TearDown() override {
        Log::SetFile({});
        Log::SetMinLevel(LogLevel::Info);
        HostOptions::Set({});
    }
    testing::TempFolder _folder;
};

TEST_F(LogFile, DataFolderFileGetsLevelsAboveTheMinimum) {
    Files::SetPersistentDataPath(_folder.Path());
    Log::UseDataFolderFile();
    Log::SetMinLevel(LogLevel::Info);
    Log::Debug("hidden detail");
    Log::Info("song 12 ready");
    Log::Warning("slow download");
    Log::Error("catalog unreadable");

    auto lines = ReadLines(_folder / "sample.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[info] song 12 ready"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[warning] slow download"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[error] catalog unreadable"), std::string::npos) << lines[2];
}

TEST_F(LogFile, EveryLineIsMaskedOnItsWayOut) {
    Log::SetFile(_folder / "game.log");
    std::vector<std::string> seen;
    Log::SetListener([&](LogLevel, std::string_view line) { seen.emplace_back(line); });
    Log::Info(R"(reply {"credential":"AbCdEf123","code":200})");
    Log::SetListener(nullptr);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], R"(reply {"credential":"***","code":200})");
    auto lines = ReadLines(_folder / "game.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("AbCdEf123"), std::string::npos);
}

TEST_F(LogFile, LinesFromManyThreadsStayWhole) {
    Log::SetFile(_folder / "threads.log");
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                Log::Info("worker " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(40, 'x'));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    Log::SetFile({});

    auto lines = ReadLines(_folder / "threads.log");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        auto at = line.find(" [info] worker ");
        ASSERT_NE(at, std::string::npos) << line;
        int t = -1;
        int i = -1;
        int used = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " [info] worker %d line %d %n", &t, &i, &used), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line.substr(at + static_cast<std::size_t>(used)), std::string(40, 'x')) << line;
        EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    }
}

} // namespace
} // namespace engine
