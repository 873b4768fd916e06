#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <stdexcept>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"

namespace engine {
namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { Files::SetPersistentDataPath(_folder.Path()); }
    void TearDown() override {
        Prefs::Close();
        Log::SetListener(nullptr);
    }
    std::filesystem::path DefaultFile() const { return _folder / "prefs.sqlite"; }
    std::vector<std::string> DamagedCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(_folder.Path())) {
            std::string name = entry.path().filename();
            if (name.rfind("prefs.sqlite.damaged-", 0) == 0 && name.find("-wal") == std::string::npos) {
                names.push_back(name);
            }
        }
        return names;
    }

    testing::TempFolder _folder;
};

struct IntCase {
    const char* key;
    int value;
};
const IntCase kInts[] = {
    {"Coins", 0}, {"Diamonds", 1}, {"Xp", -1}, {"Debt", -250}, {"Smallest", INT_MIN}, {"Largest", INT_MAX},
    {"BestScore12", 1234567}, {"", 99}, {"سکه", 5},
};

struct TextCase {
    const char* name;
    std::string key;
    std::string value;
};
const std::vector<TextCase>& TextCases() {
    static const std::vector<TextCase> cases = {
        {"empty", "GamerTag", ""},
        {"plain", "Language", "en"},
        {"persian", "PlayerName", "سلام دنیا ۱۲۳"},
        {"long", "assetsCatalog", std::string(200000, 'c') + "end"},
        {"quotes and sql", "CatalogUnlock", R"({"12":true}'); DROP TABLE prefs; --)"},
        {"zero byte inside", "Blob", std::string("a\0b", 3)},
    };
    return cases;
}

void WriteAllCases() {
    for (const IntCase& c : kInts) Prefs::SetInt(c.key, c.value);
    for (const TextCase& c : TextCases()) Prefs::SetString(c.key, c.value);
}

void ExpectAllCases() {
    for (const IntCase& c : kInts) EXPECT_EQ(Prefs::GetInt(c.key, 42), c.value) << c.key;
    for (const TextCase& c : TextCases()) EXPECT_EQ(Prefs::GetString(c.key, "default"), c.value) << c.name;
}

TEST_F(PrefsTest, ValuesRoundTripAndPersistAcrossReopen) {
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    WriteAllCases();
    ExpectAllCases();
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    ExpectAllCases();
}

TEST_F(PrefsTest, OpensTheDefaultFileOnFirstUse) {
    Prefs::SetInt("Coins", 300);
    EXPECT_TRUE(Files::Exists(DefaultFile()));
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    EXPECT_EQ(Prefs::GetInt("Coins"), 300);
}

TEST_F(PrefsTest, MissingKeysGiveTheDefaults) {
    EXPECT_FALSE(Prefs::HasKey("Coins"));
    EXPECT_EQ(Prefs::GetInt("Coins"), 0);
    EXPECT_EQ(Prefs::GetInt("Coins", -7), -7);
    EXPECT_EQ(Prefs::GetString("Language"), "");
    EXPECT_EQ(Prefs::GetString("Language", "fa"), "fa");
}

TEST_F(PrefsTest, OverwriteKeepsOneValuePerKey) {
    Prefs::SetInt("Coins", 10);
    Prefs::SetInt("Coins", 20);
    EXPECT_EQ(Prefs::GetInt("Coins"), 20);
    Prefs::SetString("Language", "en");
    Prefs::SetString("Language", "fa");
    EXPECT_EQ(Prefs::GetString("Language"), "fa");

    // Writing the other kind replaces the value; reading with the wrong kind yields the default.
    Prefs::SetString("Coins", "many");
    EXPECT_TRUE(Prefs::HasKey("Coins"));
    EXPECT_EQ(Prefs::GetInt("Coins", -1), -1);
    EXPECT_EQ(Prefs::GetString("Coins"), "many");
    Prefs::SetInt("Language", 3);
    EXPECT_EQ(Prefs::GetString("Language", "none"), "none");
    EXPECT_EQ(Prefs::GetInt("Language"), 3);
}

TEST_F(PrefsTest, DeleteRemovesOnlyThatKey) {
    Prefs::SetInt("Coins", 10);
    Prefs::SetString("Language", "fa");
    Prefs::DeleteKey("Coins");
    Prefs::DeleteKey("NeverWritten");
    EXPECT_FALSE(Prefs::HasKey("Coins"));
    EXPECT_EQ(Prefs::GetInt("Coins", 5), 5);
    EXPECT_EQ(Prefs::GetString("Language"), "fa");
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("Coins"));
}

// A database with a few hundred keys, closed cleanly.
void MakeHealthyStore(const std::filesystem::path& file) {
    ASSERT_TRUE(Prefs::Open(file));
    for (int i = 0; i < 400; ++i) Prefs::SetString("key" + std::to_string(i), std::string(200, 'v'));
    Prefs::SetInt("Coins", 777);
    Prefs::Close();
}

struct DamageCase {
    const char* name;
    void (*damage)(const std::filesystem::path& file);
};
const DamageCase kDamages[] = {
    {"garbage bytes",
     [](const std::filesystem::path& file) {
         std::mt19937 random(7);
         std::string garbage(20000, '\0');
         for (char& c : garbage) c = static_cast<char>(random());
         ASSERT_TRUE(Files::WriteAll(file, garbage));
     }},
    {"cut inside the header",
     [](const std::filesystem::path& file) {
         MakeHealthyStore(file);
         std::filesystem::resize_file(file, 60);
     }},
    {"cut to a third",
     [](const std::filesystem::path& file) {
         MakeHealthyStore(file);
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
     }},
    {"pages overwritten",
     [](const std::filesystem::path& file) {
         MakeHealthyStore(file);
         std::string bytes = Files::ReadAll(file).value();
         ASSERT_GT(bytes.size(), 5u * 4096);
         std::mt19937 random(11);
         for (std::size_t i = 2 * 4096; i < 5 * 4096; ++i) bytes[i] = static_cast<char>(random());
         ASSERT_TRUE(Files::WriteAll(file, bytes));
     }},
    {"text file",
     [](const std::filesystem::path& file) { ASSERT_TRUE(Files::WriteAll(file, "Coins=777\n")); }},
};

TEST_F(PrefsTest, DamagedStoreIsMovedAsideAndStartsEmpty) {
    for (const DamageCase& c : kDamages) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : DamagedCopies()) std::filesystem::remove(_folder / name);
        c.damage(DefaultFile());
        const std::string damagedBytes = Files::ReadAll(DefaultFile()).value_or("");
        std::vector<std::string> warnings;
        Log::SetListener([&](LogLevel level, std::string_view line) {
            if (level >= LogLevel::Warning) warnings.emplace_back(line);
        });

        // First use opens the default file, finds it damaged and carries on with defaults.
        EXPECT_EQ(Prefs::GetInt("Coins", -1), -1);
        EXPECT_FALSE(Prefs::HasKey("key1"));
        Log::SetListener(nullptr);

        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("damaged"), std::string::npos) << warnings[0];
        auto copies = DamagedCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(warnings[0].find(copies[0]), std::string::npos) << warnings[0];
        EXPECT_EQ(Files::ReadAll(_folder / copies[0]), damagedBytes) << "the damaged file is kept as it was";

        // The fresh store works and persists.
        Prefs::SetInt("Coins", 5);
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(DefaultFile()));
        EXPECT_EQ(Prefs::GetInt("Coins"), 5);
        Prefs::Close();
        std::filesystem::remove(DefaultFile());
    }
}

TEST_F(PrefsTest, StoreThatCannotBeCreatedGivesDefaults) {
    ASSERT_TRUE(Files::WriteAll(_folder / "file", "x"));
    EXPECT_FALSE(Prefs::Open(_folder / "file" / "prefs.sqlite"));
    Prefs::SetInt("Coins", 5);
    EXPECT_EQ(Prefs::GetInt("Coins", 1), 1);
    EXPECT_FALSE(Prefs::HasKey("Coins"));
    EXPECT_FALSE(Prefs::WriteTogether([] { Prefs::SetInt("Xp", 5); }));
    EXPECT_FALSE(Prefs::HasKey("Xp"));
}

// What another reader of the file sees: only what was committed.
int CommittedInt(const std::filesystem::path& file, const char* key, int missing) {
    sqlite3* db = nullptr;
    int value = missing;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, key, -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

TEST_F(PrefsTest, WritesTogetherAreCommittedWhenTheyReturn) {
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    Prefs::SetInt("Coins", 1);
    Prefs::SetInt("Old", 9);
    const bool saved = Prefs::WriteTogether([&] {
        Prefs::SetInt("Coins", 2);
        Prefs::SetString("GamerTag", "guest");
        Prefs::DeleteKey("Old");
        // A WriteTogether inside joins the outer one.
        EXPECT_TRUE(Prefs::WriteTogether([] { Prefs::SetInt("Xp", 7); }));
        // The game reads its own changes at once; nobody else sees them before the commit.
        EXPECT_EQ(Prefs::GetInt("Coins"), 2);
        EXPECT_FALSE(Prefs::HasKey("Old"));
        EXPECT_EQ(CommittedInt(DefaultFile(), "Coins", -1), 1);
        EXPECT_EQ(CommittedInt(DefaultFile(), "Xp", -1), -1);
        EXPECT_EQ(CommittedInt(DefaultFile(), "Old", -1), 9);
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(CommittedInt(DefaultFile(), "Coins", -1), 2);
    EXPECT_EQ(CommittedInt(DefaultFile(), "Xp", -1), 7);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    EXPECT_EQ(Prefs::GetInt("Coins"), 2);
    EXPECT_EQ(Prefs::GetString("GamerTag"), "guest");
    EXPECT_EQ(Prefs::GetInt("Xp"), 7);
    EXPECT_FALSE(Prefs::HasKey("Old"));
}

// Made ahead at start, on a worker, while the main thread opens and writes the store.
TEST_F(PrefsTest, WarmUpBesideTheStoreLeavesItAlone) {
    std::thread warm([] { Prefs::WarmUp(); });
    WriteAllCases();
    warm.join();
    Prefs::WarmUp();
    EXPECT_FALSE(Prefs::HasKey("key"));
    ExpectAllCases();
    Prefs::Close();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(_folder.Path())) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"prefs.sqlite"}));
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    ExpectAllCases();
}

TEST_F(PrefsTest, WritesTogetherThatThrowSaveNothing) {
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    Prefs::SetInt("Coins", 1);
    EXPECT_THROW(Prefs::WriteTogether([] {
                     Prefs::SetInt("Coins", 2);
                     Prefs::SetInt("Xp", 3);
                     throw std::runtime_error("the reply did not read");
                 }),
                 std::runtime_error);
    EXPECT_EQ(Prefs::GetInt("Coins"), 1);
    EXPECT_FALSE(Prefs::HasKey("Xp"));
    // The store goes on as before: a later write is committed at once.
    Prefs::SetInt("Diamonds", 4);
    EXPECT_EQ(CommittedInt(DefaultFile(), "Diamonds", -1), 4);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    EXPECT_EQ(Prefs::GetInt("Coins"), 1);
    EXPECT_FALSE(Prefs::HasKey("Xp"));
}

// A healthy store in a folder the game cannot write (a profile copied read only, a file system
// mounted read only): the game plays on with the stored values, read only. Writes are dropped with a line
// that says the store cannot be written; nothing calls it damaged or moves it aside.
// Root writes anywhere, so the reading runs in a child process that drops to an ordinary user.
TEST_F(PrefsTest, AStoreThatCannotBeWrittenIsReadOnlyWithItsStoredValues) {
    struct Case {
        const char* name;
        std::filesystem::perms file;   // the folder is never writable
        bool journalsLeft;             // the game that wrote it was killed: its "-wal" holds the writes
    };
    using P = std::filesystem::perms;
    const P readable = P::owner_read | P::group_read | P::others_read;
    const P writable = readable | P::owner_write | P::group_write | P::others_write;
    const Case cases[] = {
        {"file and folder read only", readable, false},
        {"only the folder read only", writable, false},
        {"killed before it was closed", readable, true},
    };
    // The files of a store in use, as a kill would leave them.
    const std::vector<std::string> suffixes = {"", "-wal", "-shm"};
    auto copy = [&](const std::string& from, const std::string& to) {
        for (const std::string& suffix : suffixes) {
            std::filesystem::path source = from + suffix, target = to + suffix;
            if (std::filesystem::exists(source))
                std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        }
    };
    const std::string live = DefaultFile().string(), killed = (_folder / "killed.sqlite").string();
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    WriteAllCases();
    copy(live, killed);
    Prefs::Close();
    ASSERT_GT(std::filesystem::file_size(killed + "-wal"), 0u);
    const std::string closed = (_folder / "closed.sqlite").string();
    copy(live, closed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& suffix : suffixes) std::filesystem::remove(live + suffix);
        copy(c.journalsLeft ? killed : closed, live);
        for (const std::string& suffix : suffixes)
            if (std::filesystem::exists(live + suffix)) std::filesystem::permissions(live + suffix, c.file);
        std::filesystem::permissions(_folder.Path(), readable | P::owner_exec | P::group_exec | P::others_exec);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            constexpr uid_t kNobody = 65534;
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(77);
            if (access(_folder.Path().c_str(), W_OK) == 0) _exit(78);
            std::string problems;
            auto check = [&](bool ok, const std::string& what) {
                if (!ok) problems += what + "\n";
            };
            std::vector<std::string> lines;
            Log::SetListener([&](LogLevel level, std::string_view line) {
                if (level >= LogLevel::Warning) lines.emplace_back(line);
            });
            check(Prefs::Open(DefaultFile()), "the store does not open");
            for (const IntCase& ic : kInts) check(Prefs::GetInt(ic.key, 42) == ic.value, std::string("int ") + ic.key);
            for (const TextCase& tc : TextCases())
                check(Prefs::GetString(tc.key, "default") == tc.value, std::string("text ") + tc.name);
            Prefs::SetInt("Coins", 777);
            check(Prefs::GetInt("Coins", 42) == 0, "a write changed the read-only store");
            Prefs::Close();
            Log::SetListener(nullptr);
            bool saysWhy = false;
            for (const std::string& line : lines) {
                check(line.find("damaged") == std::string::npos, "logged: " + line);
                if (line.find("cannot be written") != std::string::npos) saysWhy = true;
            }
            check(saysWhy, "no line says the store cannot be written");
            if (::write(fds[1], problems.data(), problems.size()) != static_cast<ssize_t>(problems.size())) _exit(3);
            _exit(0);
        }
        ::close(fds[1]);
        std::string problems;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) problems.append(buffer, static_cast<size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::filesystem::permissions(_folder.Path(), P::owner_all);
        for (const std::string& suffix : suffixes)
            if (std::filesystem::exists(live + suffix)) std::filesystem::permissions(live + suffix, writable);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "running as root without the right to become another user";
        if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "this user can write a folder without write permission";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(problems, "");
        EXPECT_TRUE(DamagedCopies().empty());
    }
    // Writable again, the store is as it was.
    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    ExpectAllCases();
    EXPECT_TRUE(DamagedCopies().empty());
}

// A child process opens the store `file` and makes writes 0, 1, 2... with `writeOne` (false: it failed),
// reporting each once it has returned; it is killed with SIGKILL at a random moment within its
// first few dozen. The writes it reported, in order; empty (with a failure) when it went wrong.
std::vector<int> WritesBeforeAKill(const std::filesystem::path& file, std::mt19937& random,
                                   const std::function<bool(int)>& writeOne) {
    std::vector<int> reported;
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return reported;
    }
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "no fork";
        return reported;
    }
    if (child == 0) {
        ::close(fds[0]);
        if (!Prefs::Open(file)) _exit(3);
        for (int i = 0; i < 1000000; ++i) {
            if (!writeOne(i)) _exit(5);
            if (::write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
        }
        _exit(0);
    }
    ::close(fds[1]);
    // Let it get going, then kill it at a random point within the next few writes.
    const int atLeast = std::uniform_int_distribution<int>(1, 40)(random);
    int value = 0;
    while (static_cast<int>(reported.size()) < atLeast && ::read(fds[0], &value, sizeof value) == sizeof value)
        reported.push_back(value);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    EXPECT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    while (::read(fds[0], &value, sizeof value) == sizeof value) reported.push_back(value);
    ::close(fds[0]);
    EXPECT_FALSE(reported.empty());
    return reported;
}

// A writer killed at any moment leaves each group of writes made together whole or absent, and
// every group it was told is saved whole.
TEST_F(PrefsTest, WritesTogetherSurviveKillWholeOrNotAtAll) {
    constexpr int kRounds = 20;
    std::mt19937 random(20270103);
    for (int round = 0; round < kRounds; ++round) {
        Prefs::Close();
        std::filesystem::remove(DefaultFile());
        std::filesystem::remove(DefaultFile().string() + "-wal");
        std::filesystem::remove(DefaultFile().string() + "-shm");
        const std::vector<int> reported = WritesBeforeAKill(DefaultFile(), random, [](int i) {
            const std::string n = std::to_string(i);
            return Prefs::WriteTogether([&] {
                Prefs::SetInt("UserID" + n, i);
                Prefs::SetString("GamerTag" + n, "guest " + n);
                Prefs::SetInt("last", i);
            });
        });
        ASSERT_FALSE(reported.empty());
        const int told = reported.back();

        ASSERT_TRUE(Prefs::Open(DefaultFile()));
        const int last = Prefs::GetInt("last", -1);
        EXPECT_GE(last, told);
        EXPECT_LE(last, told + 1);
        for (int i = 0; i <= last + 1; ++i) {
            const std::string n = std::to_string(i);
            const bool whole = i <= last;
            ASSERT_EQ(Prefs::GetInt("UserID" + n, -1), whole ? i : -1) << "round " << round << ", group " << i;
            ASSERT_EQ(Prefs::GetString("GamerTag" + n, "none"), whole ? "guest " + n : "none")
                << "round " << round << ", group " << i;
        }
    }
}

// Every write a killed writer reported as returned must be there afterwards.
TEST_F(PrefsTest, AcknowledgedWritesSurviveKill) {
    constexpr int kRounds = 30;
    std::mt19937 random(20240607);
    std::vector<std::vector<int>> reported(kRounds);
    const std::string valueText = "مقدار ";

    for (int round = 0; round < kRounds; ++round) {
        Prefs::Close();
        reported[round] = WritesBeforeAKill(DefaultFile(), random, [&](int i) {
            const std::string suffix = std::to_string(round) + "-" + std::to_string(i);
            Prefs::SetInt("int" + suffix, i);
            Prefs::SetString("text" + suffix, valueText + std::to_string(i));
            Prefs::SetInt("last", round * 1000000 + i);
            return true;
        });
        ASSERT_FALSE(reported[round].empty());

        ASSERT_TRUE(Prefs::Open(DefaultFile()));
        const int lastReported = round * 1000000 + reported[round].back();
        const int last = Prefs::GetInt("last", -1);
        EXPECT_GE(last, lastReported);
        EXPECT_LE(last, lastReported + 1);
    }

    ASSERT_TRUE(Prefs::Open(DefaultFile()));
    EXPECT_TRUE(DamagedCopies().empty());
    for (int round = 0; round < kRounds; ++round) {
        for (int i : reported[round]) {
            const std::string suffix = std::to_string(round) + "-" + std::to_string(i);
            ASSERT_EQ(Prefs::GetInt("int" + suffix, -1), i) << suffix;
            ASSERT_EQ(Prefs::GetString("text" + suffix), valueText + std::to_string(i)) << suffix;
        }
    }
}

} // namespace
} // namespace engine
