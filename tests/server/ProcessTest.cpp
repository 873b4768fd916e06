// tessaly-server as an operator runs it: a child process that prints its ports, keeps credentials
// out of its log and stops cleanly on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

#include "server/ServerFixture.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

bool ServesANormalRequest(int port) { return SocketExchange(port, {{"request", 1000}}).value("response", 0) == 100; }

// The server program of the build tree: from ctest's setting, else next to this test program
// (build/tests/..).
fs::path ServerProgram() {
    const char* binaryDir = std::getenv("TESSALY_BINARY_DIR");
    fs::path build = binaryDir ? fs::path(binaryDir) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    return build / "bin" / "tessaly-server";
}

// The server program started with `args` after the fixture's folders, under the given limits
// (0: as this process has them); stopped with SIGKILL when it goes.
struct ServerProcess {
    pid_t pid = -1;
    int socketPort = 0;
    int httpPort = 0;
    int status = -1;   // the exit status once it has ended by itself
    std::string log;   // its stderr, read when it ended by itself

    struct Limits {
        rlim_t stackBytes = 0;
        rlim_t filesSoft = 0;
        rlim_t filesHard = 0;
    };

    ServerProcess(const fs::path& root, const Options& options, const std::vector<std::string>& args, Limits limits) {
        fs::path program = ServerProgram();
        fs::create_directories(root);
        fs::path logFile = root / ("server-" + std::to_string(::time(nullptr)) + ".log");
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            int err = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::close(out[0]);
            if (limits.stackBytes) {
                rlimit stack{limits.stackBytes, limits.stackBytes};
                if (::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(126);
            }
            if (limits.filesSoft) {
                rlimit files{limits.filesSoft, limits.filesHard};
                if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
            }
            std::vector<std::string> all = {program.string(), "--port", "0", "--http-port", "0", "--data",
                                            options.data.string(), "--content", options.content.string()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char ch;
        while (line.find('\n') == std::string::npos && ::read(out[0], &ch, 1) == 1) line += ch;
        ::close(out[0]);
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(listening socket=(\d+) http=(\d+))"))) {
            socketPort = std::stoi(m[1]);
            httpPort = std::stoi(m[2]);
            return;
        }
        // It ended without serving: why is in its log.
        int s = 0;
        if (::waitpid(pid, &s, 0) == pid && WIFEXITED(s)) status = WEXITSTATUS(s);
        pid = -1;
        std::ifstream in(logFile);
        log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~ServerProcess() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    bool Serving() const { return pid > 0 && socketPort > 0; }
};

TEST_F(ServerFixture, RunsAsAProcessAndStopsOnSigterm) {
    fs::path program = ServerProgram();
    ASSERT_TRUE(fs::exists(program)) << program;
    fs::create_directories(root);
    fs::path log = root / "server.log";

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::close(out[0]);
        std::string data = options.data.string(), dir = content.string();
        ::execl(program.c_str(), program.c_str(), "--port", "0", "--http-port", "0", "--data", data.c_str(), "--content",
                dir.c_str(), "--country", "FR", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char ch;
    while (line.find('\n') == std::string::npos && ::read(out[0], &ch, 1) == 1) line += ch;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(listening socket=(\d+) http=(\d+))"))) << line;
    int socketPort = std::stoi(m[1]), httpPort = std::stoi(m[2]);

    json guest = SocketExchange(socketPort, {{"request", 1063}})["account"];
    std::string credential = guest["credential"];
    json ok = HttpExchange(httpPort, {{"request", 1009}, {"subRequest", 1056},
                                      {"account", {{"id", guest["id"]}, {"credential", credential}}}});
    EXPECT_EQ(ok.value("response", 0), 100);
    json wrong = SocketExchange(socketPort, {{"request", 1009}, {"subRequest", 1056},
                                             {"account", {{"id", guest["id"]}, {"credential", credential + "0"}}}});
    EXPECT_EQ(wrong.value("response", 0), -100);
    EXPECT_EQ(json::parse(Http(httpPort, "GET", "/json/").body)["countryCode"], "FR");

    // Peers in the middle of an exchange do not hold up the stop.
    Conn stalled(socketPort);
    ASSERT_TRUE(stalled.Send(Header(50).substr(0, 4)));
    Conn waiting(socketPort);
    ASSERT_TRUE(waiting.Send(Header(50)));
    ASSERT_TRUE(ServesANormalRequest(socketPort));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(out[0]);
    // The stop closed their connections.
    for (Conn* c : {&stalled, &waiting}) EXPECT_TRUE(c->ReadToEnd(2000).has_value());
    // The stop closed their connections.
    for (Conn* c : {&stalled, &waiting}) EXPECT_TRUE(c->ReadToEnd(2000).has_value());

    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("registered guest"), std::string::npos) << text;
    EXPECT_NE(text.find("refused"), std::string::npos) << text;
    EXPECT_NE(text.find("stopped"), std::string::npos) << text;
    EXPECT_EQ(text.find(credential), std::string::npos) << "a credential reached the log";
}

// An operator who starts a second server on the same data folder gets a clear refusal, and the
// first one goes on serving.
TEST_F(ServerFixture, ASecondProcessOnTheSameDataFolderRefusesToStart) {
    Start();
    fs::path program = ServerProgram();
    ASSERT_TRUE(fs::exists(program)) << program;
    fs::path log = root / "second.log";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::dup2(err, 1);
        std::string data = options.data.string(), dir = content.string();
        ::execl(program.c_str(), program.c_str(), "--port", "0", "--http-port", "0", "--data", data.c_str(), "--content",
                dir.c_str(), nullptr);
        ::_exit(127);
    }
    // It should stop at once; one that serves instead is stopped after a generous while.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(10000);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the second server went on running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("another tessaly-server already uses the account database"), std::string::npos) << text;
    // A server that cannot start says so as an error, not as news.
    EXPECT_NE(text.find("level=error msg=\"cannot start:"), std::string::npos) << text;
    EXPECT_EQ(text.find("listening"), std::string::npos) << text;
    EXPECT_TRUE(ServesANormalRequest(SocketPort()));
}

// Paths as long as the request headers may be, and longer, on a server whose threads have the
// 2 MiB stacks of a tight service manager: API paths of many folders, song paths of many
// characters, and others, each answered as its kind is (or 400 past the header limit) while the
// server goes on serving.
TEST_F(ServerFixture, PathsUpToTheHeaderLimitAndBeyondAreAnswered) {
    ServerProcess server(root, options, {"--threads", "2"}, {.stackBytes = 2u << 20});
    ASSERT_TRUE(server.Serving()) << server.log;
    auto folders = [](std::size_t length) {
        std::string path = "/";
        while (path.size() + 2 + 3 < length) path += "x/";
        return path + "v1/";
    };
    auto letters = [](const std::string& start, std::size_t length) { return start + std::string(length - start.size(), 'a'); };
    struct Case {
        const char* what;
        std::string method;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"an API path of 4,000 folders", "POST", folders(8000), 200},
        {"an API path of 3,500 folders", "POST", folders(7000), 200},
        {"a long API folder name", "POST", letters("/", 7990) + "/v1/", 200},
        {"a long song path", "GET", letters("/tessaly/sound/Music-1", 8000), 404},
        {"a song path of many digits", "GET", letters("/tessaly/sound/Music-1", 8000).replace(30, 7950, 7950, '7') , 404},
        {"a long chart path", "GET", letters("/tessaly/notes/1-easy.txt", 8000), 404},
        {"a long country path", "POST", letters("/json/", 8000), 404},
        {"a path past the header limit", "POST", folders(9000), 400},
        {"a path far past the header limit", "POST", folders(60000), 400},
    };
    for (const Case& c : cases) {
        HttpReply reply = Http(server.httpPort, c.method, c.path, "json=" + json{{"request", 1000}}.dump());
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.status == 200) {
            EXPECT_NE(reply.body.find("\"response\":100"), std::string::npos) << c.what;
        }
        ASSERT_TRUE(ServesANormalRequest(server.socketPort)) << "after " << c.what;
    }
}

// The open-file limit a service manager gives: the soft limit is raised to the hard one at start,
// and a server whose connection cap cannot fit under the hard limit refuses to start, saying so.
TEST_F(ServerFixture, RaisesItsOpenFileLimitAndRefusesACapThatCannotFit) {
    {
        ServerProcess server(root, options, {"--max-connections", "1024"}, {.filesSoft = 1024, .filesHard = 4096});
        ASSERT_TRUE(server.Serving()) << server.log;
        std::ifstream limits("/proc/" + std::to_string(server.pid) + "/limits");
        std::string line;
        bool found = false;
        while (std::getline(limits, line))
            if (line.rfind("Max open files", 0) == 0) {
                found = true;
                std::istringstream fields(line.substr(14));
                long soft = 0, hard = 0;
                fields >> soft >> hard;
                EXPECT_EQ(soft, 4096) << line;
                EXPECT_EQ(hard, 4096) << line;
            }
        EXPECT_TRUE(found);
        EXPECT_TRUE(ServesANormalRequest(server.socketPort));
    }
    ServerProcess refused(root, options, {"--max-connections", "1024"}, {.filesSoft = 1024, .filesHard = 1024});
    EXPECT_FALSE(refused.Serving());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.log.find("level=error msg=\"cannot start:"), std::string::npos) << refused.log;
    EXPECT_NE(refused.log.find("LimitNOFILE"), std::string::npos) << refused.log;
    EXPECT_NE(refused.log.find("--max-connections"), std::string::npos) << refused.log;
}

} // namespace
} // namespace tessaly::server::test
