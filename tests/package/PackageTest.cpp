// The Debian package as a user gets it: unpacked with dpkg-deb into a folder of its own, read as
// dpkg reads it, and run from there with no build tree within reach.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunProgram.h"
#include "engine/render/Png.h"
#include "server/TestClient.h"

namespace fs = std::filesystem;
using nlohmann::json;
using tessaly::server::test::Http;
using tessaly::server::test::SocketExchange;

namespace {

// The installed places the package promises (below the unpacked root).
const fs::path GAME = "usr/games/tessaly";
const fs::path SERVER = "usr/bin/tessaly-server";
const fs::path SONGS = "usr/bin/tessaly-songs";
const fs::path SHARE = "usr/share/tessaly";
const fs::path UNIT = "usr/lib/systemd/system/tessaly-server.service";
const fs::path DESKTOP = "usr/share/applications/tessaly.desktop";

std::string Trim(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "Key=Value" lines of a desktop entry or a systemd unit (comments and sections left out); a key
// given twice keeps its last value.
std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(text)) {
        if (line.empty() || line[0] == '#' || line[0] == '[') continue;
        auto eq = line.find('=');
        if (eq != std::string::npos) values[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    return values;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Runs a program (found on PATH when it has no slash) with its output in files of `scratch`.
Outcome Exec(const fs::path& scratch, const std::vector<std::string>& args, const RunOptions& o = {}) {
    return RunProgram(args, scratch / "run-stdout.txt", scratch / "run-stderr.txt", o);
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream in(path ? path : "");
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Where `./dev package` puts the package: build/release of the tree ctest names in
// TESSALY_SOURCE_DIR (read at run time, so the test's object is the same in every clone).
fs::path ReleaseDir() {
    const char* source = std::getenv("TESSALY_SOURCE_DIR");
    return source && *source ? fs::path(source) / "build" / "release" : fs::path();
}

// The package to test: TESSALY_PACKAGE, else the newest one `./dev package` made.
fs::path PackageFile() {
    if (const char* given = std::getenv("TESSALY_PACKAGE"); given && *given) return given;
    fs::path newest;
    std::error_code ec;
    fs::file_time_type newestTime{};
    const fs::path release = ReleaseDir();
    if (release.empty()) return newest;
    for (const auto& entry : fs::directory_iterator(release, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tessaly_", 0) != 0 || !name.ends_with("_amd64.deb")) continue;
        if (newest.empty() || entry.last_write_time() > newestTime) {
            newest = entry.path();
            newestTime = entry.last_write_time();
        }
    }
    return newest;
}

class PackageTest : public ::testing::Test {
protected:
    fs::path deb;
    fs::path scratch;   // a fresh folder under the system's temporary folder, outside every build tree
    fs::path root;      // the package unpacked

    void SetUp() override {
        deb = PackageFile();
        if (deb.empty() || !fs::is_regular_file(deb)) {
            const std::string where = ReleaseDir().empty() ? "build/release (TESSALY_SOURCE_DIR is not set)"
                                                           : ReleaseDir().string();
            if (std::getenv("TESSALY_PACKAGE_REQUIRED")) FAIL() << "no package in " << where;
            GTEST_SKIP() << "no package in " << where << ": ./dev package makes it";
        }
        std::string pattern = (fs::temp_directory_path() / "tessaly-package-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        root = scratch / "root";
        Outcome unpacked = Exec(scratch, {"dpkg-deb", "-x", deb.string(), root.string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    }

    void TearDown() override {
        std::error_code ec;
        if (!scratch.empty()) fs::remove_all(scratch, ec);
    }

    std::string Field(const std::string& name) {
        Outcome r = Exec(scratch, {"dpkg-deb", "-f", deb.string(), name});
        EXPECT_EQ(r.status, 0) << r.err;
        return Trim(r.out);
    }

    // The package names in Depends, without versions; alternatives count each.
    std::set<std::string> Depends() {
        std::set<std::string> names;
        std::string field = Field("Depends");
        for (char& c : field)
            if (c == '|') c = ',';
        std::istringstream in(field);
        for (std::string item; std::getline(in, item, ',');) {
            item = Trim(item.substr(0, item.find('(')));
            if (!item.empty()) names.insert(item);
        }
        return names;
    }

    // A copy of the unpacked package in another folder, as if moved there, for runs that must not
    // see the first unpacking either.
    fs::path Copy(const std::string& name) {
        fs::path copy = scratch / name;
        fs::copy(root, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return copy;
    }

    // The game from `tree`, headless, with nothing of the build tree in its environment and a
    // profile of its own; its log is `data`/tessaly.log.
    Outcome PlayShortSong(const fs::path& tree, const fs::path& data) {
        fs::create_directories(data);
        RunOptions o;
        o.unset = {"TESSALY_ASSETS_DIR", "TESSALY_BINARY_DIR", "TESSALY_SOURCE_DIR", "TESSALY_SONGS_DIR"};
        o.set = {{"TESSALY_DATA_DIR", data.string()}};
        o.cwd = scratch;
        return Exec(scratch, {(tree / GAME).string(), "--headless", "--autoplay", "--song",
                             (tree / SHARE / "content/songs/6").string()}, o);
    }
};

TEST_F(PackageTest, TheControlFieldsNameThePackageAndEveryDependencyByName) {
    EXPECT_EQ(Field("Package"), "tessaly");
    EXPECT_EQ(Field("Architecture"), "amd64");
    EXPECT_EQ(deb.filename().string(), "tessaly_" + Field("Version") + "_amd64.deb");
    EXPECT_EQ(Field("Section"), "games");

    struct Need {
        const char* package;
        const char* why;
    };
    const Need needs[] = {
        {"libsdl2-2.0-0", "SDL2: window, input, sound device"},
        {"libsdl2-ttf-2.0-0", "SDL2_ttf: text"},
        {"libfribidi0", "FriBidi: Persian text order"},
        {"libmpg123-0", "mpg123: song decoding"},
        {"libcurl4", "libcurl: downloads and the web API"},
        {"libsqlite3-0", "SQLite: the profile and the server's accounts"},
        {"libpq5", "libpq: the server on PostgreSQL"},
        {"fonts-comfortaa", "the Latin font the assets link to"},
        {"fonts-farsiweb", "the Persian fonts the assets link to"},
        {"fonts-noto-color-emoji", "the colour emoji the assets link to"},
        {"fonts-dejavu-core", "the wide-coverage fallback font the assets link to"},
        {"adduser", "postinst makes the server's user"},
    };
    const std::set<std::string> depends = Depends();
    for (const Need& n : needs) EXPECT_TRUE(depends.count(n.package)) << n.package << " (" << n.why << ")";
}

// Every shared library a program of the package links comes from a package that Depends names,
// as dpkg on this machine says which package holds the library's file.
TEST_F(PackageTest, EveryLibraryTheProgramsLinkComesFromADependency) {
    const std::set<std::string> depends = Depends();
    for (const fs::path& program : {GAME, SERVER, SONGS}) {
        SCOPED_TRACE(program.string());
        ASSERT_TRUE(fs::is_regular_file(root / program));
        Outcome dynamic = Exec(scratch, {"readelf", "-d", (root / program).string()});
        ASSERT_EQ(dynamic.status, 0) << dynamic.err;
        std::vector<std::string> needed;
        std::smatch m;
        for (const std::string& line : Lines(dynamic.out))
            if (std::regex_search(line, m, std::regex(R"(\(NEEDED\).*\[([^\]]+)\])"))) needed.push_back(m[1]);
        ASSERT_FALSE(needed.empty()) << dynamic.out;

        Outcome resolved = Exec(scratch, {"ldd", (root / program).string()});
        ASSERT_EQ(resolved.status, 0) << resolved.err;
        std::map<std::string, std::string> where;
        for (const std::string& line : Lines(resolved.out))
            if (std::regex_search(line, m, std::regex(R"(^\s*(\S+) => (/\S+))"))) where[m[1]] = m[2];

        for (const std::string& library : needed) {
            SCOPED_TRACE(library);
            ASSERT_TRUE(where.count(library)) << "not found by the loader:\n" << resolved.out;
            // dpkg knows a file by the path its package installed it at: /lib or /usr/lib.
            std::string file = where[library], owner;
            std::vector<std::string> paths{file};
            if (file.rfind("/usr/", 0) == 0) paths.push_back(file.substr(4));
            else paths.push_back("/usr" + file);
            for (const std::string& path : paths) {
                Outcome search = Exec(scratch, {"dpkg", "-S", path});
                if (search.status == 0) {
                    owner = search.out.substr(0, search.out.find_first_of(":,"));
                    break;
                }
            }
            ASSERT_FALSE(owner.empty()) << file << " belongs to no Debian package";
            EXPECT_TRUE(depends.count(owner)) << file << " comes from " << owner << ", which Depends does not name";
        }
    }
}

TEST_F(PackageTest, NoFileOfThePackageCarriesAPathOfTheBuild) {
    const char* source = std::getenv("TESSALY_SOURCE_DIR");
    ASSERT_TRUE(source && *source) << "ctest sets TESSALY_SOURCE_DIR";
    const std::vector<std::string> forbidden{fs::weakly_canonical(source).string(),
                                             fs::weakly_canonical(deb.parent_path()).string()};
    std::set<fs::path> scanned;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        const std::string bytes = ReadText(entry.path());
        for (const std::string& path : forbidden)
            EXPECT_EQ(bytes.find(path), std::string::npos) << fs::relative(entry.path(), root) << " holds " << path;
        scanned.insert(fs::relative(entry.path(), root));
    }
    for (const fs::path& program : {GAME, SERVER, SONGS}) EXPECT_TRUE(scanned.count(program)) << program;
}

TEST_F(PackageTest, TheShortDemoSongPlaysHeadlessFromACopyOfTheUnpackedPackage) {
    fs::path tree = Copy("moved");
    fs::remove_all(root);   // only the copy is left
    fs::path data = scratch / "data";
    Outcome r = PlayShortSong(tree, data);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Reached ResultPage with a score of [1-9]\d* after \d+ frames\.)")))
        << r.out;
    // The fonts came from the copy's assets (links into the font packages).
    const std::string log = ReadText(data / "tessaly.log");
    EXPECT_EQ(log.find("Font not found"), std::string::npos) << log.substr(0, 400);
}

// Without its own assets the game finds no others: no build tree is within its reach, so the run
// above can only have used the package's.
TEST_F(PackageTest, ACopyWithoutItsAssetsFindsNoFontsElsewhere) {
    fs::path tree = Copy("without-assets");
    fs::remove_all(tree / SHARE / "assets");
    fs::path data = scratch / "data";
    Outcome r = PlayShortSong(tree, data);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadText(data / "tessaly.log").find("Font not found"), std::string::npos);
}

TEST_F(PackageTest, TheDesktopEntryStartsTheGameWithTheIconOfTheSameName) {
    auto entry = KeyValues(ReadText(root / DESKTOP));
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Name"], "Tessaly");
    EXPECT_NE(entry["Categories"].find("Game;"), std::string::npos);
    EXPECT_EQ(entry["Terminal"], "false");
    // Exec names a program of the package on the usual PATH.
    auto exec = Words(entry["Exec"]);
    ASSERT_FALSE(exec.empty());
    EXPECT_TRUE(fs::is_regular_file(root / "usr/games" / exec[0]) || fs::is_regular_file(root / "usr/bin" / exec[0]))
        << exec[0];

    // The icon in the hicolor theme, each picture of the size its folder says.
    ASSERT_FALSE(entry["Icon"].empty());
    int sizes = 0;
    for (const auto& folder : fs::directory_iterator(root / "usr/share/icons/hicolor")) {
        fs::path file = folder.path() / "apps" / (entry["Icon"] + ".png");
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::is_regular_file(file));
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(folder.path().filename().c_str(), "%dx%d", &w, &h), 2);
        auto png = engine::DecodePng(ReadText(file));
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(png->width, w);
        EXPECT_EQ(png->height, h);
        // Drawn, not blank: the middle is opaque and a corner of the rounded board clear.
        auto alpha = [&](int x, int y) { return png->rgba[(static_cast<size_t>(y) * png->width + x) * 4 + 3]; };
        EXPECT_EQ(alpha(w / 2, h / 2), 255);
        EXPECT_EQ(alpha(0, 0), 0);
        ++sizes;
    }
    EXPECT_GE(sizes, 2) << "a small and a large icon";
}

TEST_F(PackageTest, TheServerUnitRunsTheServerAsItsOwnUserWithItsDataInVarLib) {
    auto unit = KeyValues(ReadText(root / UNIT));
    EXPECT_EQ(unit["User"], "tessaly");
    EXPECT_EQ(unit["Group"], "tessaly");
    EXPECT_EQ(unit["StateDirectory"], "tessaly");
    EXPECT_EQ(unit["WantedBy"], "multi-user.target");

    // ExecStart: the package's server, its database in /var/lib/tessaly and the package's songs.
    auto exec = Words(unit["ExecStart"]);
    ASSERT_GE(exec.size(), 5u) << unit["ExecStart"];
    fs::path program = fs::path(exec[0]).relative_path();
    EXPECT_EQ(program, SERVER);
    std::map<std::string, std::string> option;
    for (size_t i = 1; i + 1 < exec.size(); ++i)
        if (exec[i].rfind("--", 0) == 0) option[exec[i]] = exec[i + 1];
    EXPECT_EQ(option["--data"], "/var/lib/tessaly");
    fs::path content = fs::path(option["--content"]).relative_path();
    EXPECT_EQ(content, SHARE / "content");

    // That command line, with the data folder moved here, serves the package's demo songs.
    fs::path state = scratch / "state";
    fs::create_directories(state);
    fs::path out = scratch / "server-stdout.txt";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fe = ::open((scratch / "server-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fo, 1);
        ::dup2(fe, 2);
        std::string p = (root / program).string(), d = state.string(), c = (root / content).string();
        ::execl(p.c_str(), p.c_str(), "--port", "0", "--http-port", "0", "--data", d.c_str(), "--content", c.c_str(),
                nullptr);
        ::_exit(127);
    }
    std::smatch m;
    std::string line;
    for (int i = 0; i < 200 && !std::regex_search(line, m, std::regex(R"(listening socket=(\d+) http=(\d+))")); ++i) {
        ::usleep(50000);
        line = ReadText(out);
    }
    bool listening = !m.empty();
    if (listening) {
        int socketPort = std::stoi(m[1]), httpPort = std::stoi(m[2]);
        // The song list names every song folder the package carries, in the order of the ids.
        std::vector<std::string> carried;
        for (const auto& folder : fs::directory_iterator(root / content / "songs"))
            carried.push_back(folder.path().filename().string());
        std::sort(carried.begin(), carried.end(), [](const std::string& a, const std::string& b) {
            return std::stoll(a) < std::stoll(b);
        });
        EXPECT_GE(carried.size(), 6u);
        json list = SocketExchange(socketPort, {{"request", 10}});
        std::vector<std::string> names;
        for (const json& asset : list["assets"]) names.push_back(asset.value("name", ""));
        EXPECT_EQ(names, carried) << list.dump();
        auto song = Http(httpPort, "GET", "/tessaly/sound/Music-6.mp3");
        EXPECT_EQ(song.status, 200);
        EXPECT_TRUE(song.body == ReadText(root / content / "tessaly/sound/Music-6.mp3"));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(listening) << ReadText(scratch / "server-stderr.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The packaged programs carry what Debian's hardening flags give: a position-independent program
// whose relocations are all resolved at start and then made read-only, with stack protector and the
// checked forms of the C library's string and memory calls.
TEST_F(PackageTest, TheProgramsAreBuiltHardened) {
    for (const fs::path& program : {GAME, SERVER, SONGS}) {
        SCOPED_TRACE(program.string());
        const std::string file = (root / program).string();
        Outcome header = Exec(scratch, {"readelf", "--file-header", "--program-headers", "--dynamic", file});
        ASSERT_EQ(header.status, 0) << header.err;
        EXPECT_TRUE(std::regex_search(header.out, std::regex(R"(Type:\s+DYN)"))) << "not position-independent";
        EXPECT_TRUE(std::regex_search(header.out, std::regex(R"(\(FLAGS_1\).*\bPIE\b)"))) << "not a PIE program";
        EXPECT_TRUE(std::regex_search(header.out, std::regex(R"(\bGNU_RELRO\b)"))) << "no read-only relocations";
        EXPECT_TRUE(std::regex_search(header.out, std::regex(R"(\((FLAGS|FLAGS_1)\).*\b(BIND_NOW|NOW)\b)")))
            << "relocations resolved lazily (no BIND_NOW)";

        Outcome symbols = Exec(scratch, {"readelf", "--wide", "--dyn-syms", file});
        ASSERT_EQ(symbols.status, 0) << symbols.err;
        EXPECT_NE(symbols.out.find(" __stack_chk_fail"), std::string::npos) << "no stack protector";
        EXPECT_TRUE(std::regex_search(symbols.out, std::regex(R"( __\w+_chk\b)"))) << "no checked (FORTIFY) calls";
    }
}

// The unit as systemd would read it, with ExecStart pointing at the unpacked server (systemd-analyze
// checks that the program exists).
fs::path UnitOfTheUnpackedServer(const fs::path& root, const fs::path& scratch) {
    std::string text = ReadText(root / UNIT);
    const std::string installed = "/" + SERVER.string();
    EXPECT_NE(text.find(installed), std::string::npos);
    if (text.find(installed) != std::string::npos)
        text.replace(text.find(installed), installed.size(), (root / SERVER).string());
    fs::path unit = scratch / UNIT.filename();
    std::ofstream(unit) << text;
    return unit;
}

TEST_F(PackageTest, SystemdAcceptsTheServerUnit) {
    if (!OnPath("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    fs::path unit = UnitOfTheUnpackedServer(root, scratch);
    Outcome r = Exec(scratch, {"systemd-analyze", "verify", unit.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Warnings (an unknown key, a bad value) exit 0 too; the unit has none.
    EXPECT_EQ(r.err, "");
}

// The server needs no privilege, no new namespace, no writable code and none of the privileged
// system calls; the unit takes all of them away.
TEST_F(PackageTest, TheServerUnitTakesAwayWhatTheServerDoesNotNeed) {
    const std::string text = ReadText(root / UNIT);
    auto unit = KeyValues(text);
    ASSERT_TRUE(unit.count("CapabilityBoundingSet")) << text;
    EXPECT_EQ(unit["CapabilityBoundingSet"], "") << "an empty capability set";
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"NoNewPrivileges", "yes"}, {"PrivateUsers", "yes"}, {"ProtectClock", "yes"},
             {"ProtectKernelLogs", "yes"}, {"ProtectProc", "invisible"}, {"RestrictNamespaces", "yes"},
             {"MemoryDenyWriteExecute", "yes"}, {"SystemCallArchitectures", "native"}})
        EXPECT_EQ(unit[key], value) << key;
    // An allow list of system calls (a key given twice adds to it).
    std::vector<std::string> filters;
    for (const std::string& line : Lines(text))
        if (line.rfind("SystemCallFilter=", 0) == 0) filters.push_back(Trim(line.substr(17)));
    EXPECT_NE(std::find(filters.begin(), filters.end(), "@system-service"), filters.end()) << text;
    EXPECT_NE(std::find(filters.begin(), filters.end(), "~@privileged"), filters.end()) << text;

    // systemd's own rating of the whole unit: at most 2.0 of 10 ("OK"); the unit before these
    // settings was rated 6.4.
    if (!OnPath("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    fs::path file = UnitOfTheUnpackedServer(root, scratch);
    Outcome r = Exec(scratch, {"systemd-analyze", "security", "--offline=true", "--no-pager", file.string()});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(Overall exposure level for \S+: (\d+\.\d))")))
        << r.out << r.err;
    EXPECT_LE(std::stod(m[1]), 2.0) << r.out;
}

// The maintainer scripts run with stand-ins for the commands that would change this machine:
// each stand-in writes its command line to a file.
TEST_F(PackageTest, TheMaintainerScriptsMakeTheServerUserOnceAndNeedNoSystemd) {
    fs::path control = scratch / "control";
    Outcome e = Exec(scratch, {"dpkg-deb", "-e", deb.string(), control.string()});
    ASSERT_EQ(e.status, 0) << e.err;
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(fs::is_regular_file(control / script));
        EXPECT_EQ(::access((control / script).c_str(), X_OK), 0);
        Outcome syntax = Exec(scratch, {"sh", "-n", (control / script).string()});
        EXPECT_EQ(syntax.status, 0) << syntax.err;
    }

    fs::path stubs = scratch / "stubs", calls = scratch / "calls.txt";
    fs::create_directories(stubs);
    auto stub = [&](const char* name, int status) {
        std::ofstream(stubs / name) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << calls.string() << "'\nexit "
                                    << status << "\n";
        fs::permissions(stubs / name, fs::perms::owner_all);
    };
    stub("adduser", 0);
    stub("systemctl", 0);
    std::string path = stubs.string() + ":/usr/sbin:/usr/bin:/sbin:/bin";

    struct Case {
        const char* name;
        int getent;   // 2: no such user yet
        std::vector<std::string> args;
        bool addsUser;
    };
    const Case cases[] = {
        {"first install", 2, {"postinst", "configure"}, true},
        {"upgrade, the user exists", 0, {"postinst", "configure", "82"}, false},
        {"removal", 0, {"prerm", "remove"}, false},
        {"after removal", 0, {"postrm", "remove"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(calls);
        stub("getent", c.getent);
        std::vector<std::string> args{"sh", (control / c.args[0]).string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        RunOptions o;
        o.set = {{"PATH", path}};
        Outcome r = Exec(scratch, args, o);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::string made = ReadText(calls);
        std::string adduser;
        for (const std::string& call : Lines(made))
            if (call.rfind("adduser ", 0) == 0) adduser = call;
        EXPECT_EQ(!adduser.empty(), c.addsUser) << made;
        if (c.addsUser) {
            auto words = Words(adduser);
            EXPECT_EQ(words.back(), "tessaly") << adduser;
            EXPECT_NE(std::find(words.begin(), words.end(), "--system"), words.end()) << adduser;
            EXPECT_NE(adduser.find("--home /var/lib/tessaly"), std::string::npos) << adduser;
        }
        // Without a running systemd the scripts leave it alone.
        std::error_code ec;
        if (!fs::is_directory("/run/systemd/system", ec)) {
            EXPECT_EQ(made.find("systemctl"), std::string::npos) << made;
        }
    }
}

TEST_F(PackageTest, LintianFindsNoErrors) {
    if (!OnPath("lintian")) GTEST_SKIP() << "lintian is not installed";
    Outcome r = Exec(scratch, {"lintian", "--tag-display-limit", "0", deb.string()});
    std::string errors;
    for (const std::string& line : Lines(r.out))
        if (line.rfind("E: ", 0) == 0) errors += line + "\n";
    EXPECT_EQ(errors, "") << r.out << r.err;
}

} // namespace
