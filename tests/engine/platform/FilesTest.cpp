#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "engine/platform/Files.h"
#include "engine/platform/HostOptions.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class FilesTest : public ::testing::Test {
protected:
    testing::TempFolder _folder;
};

TEST_F(FilesTest, WriteReplacesContentAndLeavesNoTemporaryFile) {
    const auto file = _folder / "Catalog.TR";
    ASSERT_TRUE(Files::WriteAll(file, "first version, rather long"));
    ASSERT_TRUE(Files::WriteAll(file, std::string("second\0binary", 13)));
    EXPECT_EQ(Files::ReadAll(file), std::string("second\0binary", 13));
    EXPECT_EQ(NamesIn(_folder.Path()), std::vector<std::string>{"Catalog.TR"});

    ASSERT_TRUE(Files::WriteAll(file, ""));
    EXPECT_EQ(Files::ReadAll(file), "");
}

TEST_F(FilesTest, WriteCreatesMissingFolders) {
    const auto file = _folder.Path() / "UserData" / "notes" / "12-easy.txt";
    ASSERT_TRUE(Files::WriteAll(file, "[]"));
    EXPECT_EQ(Files::ReadAll(file), "[]");
}

TEST_F(FilesTest, ReadOfMissingFileOrFolderIsEmpty) {
    EXPECT_EQ(Files::ReadAll(_folder / "missing.txt"), std::nullopt);
    EXPECT_EQ(Files::ReadAll(_folder.Path()), std::nullopt);
}

TEST_F(FilesTest, FailedWriteReturnsFalseAndKeepsTheOldFile) {
    const auto file = _folder / "keep.txt";
    ASSERT_TRUE(Files::WriteAll(file, "old content"));
    std::vector<std::string> logged;
    Log::SetListener([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::Error) logged.emplace_back(line);
    });

    // A folder in the path is a regular file.
    EXPECT_FALSE(Files::WriteAll(file / "inner.txt", "x"));
    // The target is a folder that holds something: the final rename fails.
    const auto folderTarget = _folder / "taken";
    ASSERT_TRUE(Files::WriteAll(folderTarget / "child.txt", "child"));
    EXPECT_FALSE(Files::WriteAll(folderTarget, "x"));
    Log::SetListener(nullptr);

    EXPECT_EQ(logged.size(), 2u);
    EXPECT_EQ(Files::ReadAll(file), "old content");
    EXPECT_EQ(Files::ReadAll(folderTarget / "child.txt"), "child");
    EXPECT_EQ(NamesIn(_folder.Path()), (std::vector<std::string>{"keep.txt", "taken"}));
}

// A write that runs out of room half-way (here: the file size limit) fails cleanly.
TEST_F(FilesTest, WriteThatRunsOutOfSpaceKeepsTheOldFile) {
    const auto file = _folder / "song.mp3";
    ASSERT_TRUE(Files::WriteAll(file, "old song"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool ok = Files::WriteAll(file, std::string(100000, 'n'));
        _exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report the failure";
    EXPECT_EQ(Files::ReadAll(file), "old song");
    EXPECT_EQ(NamesIn(_folder.Path()), std::vector<std::string>{"song.mp3"});
}

// A writer killed in the middle of a write (here by the file size limit's signal, whose default
// is to end the process) leaves its temporary file; the clean-up at the next start removes it,
// and those of this process, and leaves a running writer's file and every other name alone.
TEST_F(FilesTest, UnfinishedWritesOfKilledWritersAreRemoved) {
    const auto file = _folder / "Catalog.TR";
    ASSERT_TRUE(Files::WriteAll(file, "stored credentials"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Files::WriteAll(file, std::string(100000, 'c'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    // Its temporary file is named after the writer's process ("<file>.tmp-<pid>-<counter>").
    auto names = NamesIn(_folder.Path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("Catalog.TR.tmp-" + std::to_string(child) + "-", 0), 0u) << names[1];

    const std::string own = "Catalog.TR.tmp-" + std::to_string(getpid()) + "-7";
    const std::string running = "Catalog.TR.tmp-" + std::to_string(getppid()) + "-0";
    const std::vector<std::string> others = {"Catalog.TR.tmp-", "Catalog.TR.tmp-12",     "Catalog.TR.tmp-x-1",
                                             "Catalog.TR.bak",  "Other.TR.tmp-1-1",      "Catalog.TR.tmp-1-2-3",
                                             running};
    for (const std::string& name : others) ASSERT_TRUE(Files::WriteAll(_folder / name, "x"));
    ASSERT_TRUE(Files::WriteAll(_folder / own, "x"));

    EXPECT_EQ(Files::RemoveUnfinishedWrites(file), 2);
    std::vector<std::string> left = others;
    left.push_back("Catalog.TR");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(NamesIn(_folder.Path()), left);
    EXPECT_EQ(Files::ReadAll(file), "stored credentials");
    EXPECT_EQ(Files::RemoveUnfinishedWrites(_folder / "missing-folder" / "Catalog.TR"), 0);
}

// The variable is the one the program names in its host options.
TEST_F(FilesTest, DataFolderComesFromTheEnvironment) {
    const auto folder = _folder.Path() / "profile";
    const HostOptions before = HostOptions::Get();
    HostOptions::Set({.appName = "Sample", .dataDirVariable = "SAMPLE_DATA_DIR"});
    ASSERT_EQ(setenv("SAMPLE_DATA_DIR", folder.c_str(), 1), 0);
    Files::SetPersistentDataPath({});
    EXPECT_EQ(Files::PersistentDataPath(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    unsetenv("SAMPLE_DATA_DIR");
    HostOptions::Set(before);
    Files::SetPersistentDataPath({});
}

} // namespace
} // namespace engine
