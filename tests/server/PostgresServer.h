#pragma once
// A real PostgreSQL server for one test or benchmark, from Debian's postgresql package: a fresh cluster in a
// temporary folder on a free loopback port, run as an unprivileged user when the test runs as root
// (PostgreSQL refuses to run as root), stopped and removed at the end.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackPort.h"

namespace tessaly::server::test {

class PostgresServer {
public:
    // The folder of initdb and pg_ctl, newest version first; empty when the package is missing.
    static std::filesystem::path FindBin() {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(entry.path() / "bin" / "initdb") && std::filesystem::exists(entry.path() / "bin" / "pg_ctl"))
                found.push_back(entry.path() / "bin");
        std::sort(found.begin(), found.end());
        return found.empty() ? std::filesystem::path() : found.back();
    }

    PostgresServer() = default;
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    ~PostgresServer() {
        Thaw();
        if (_started) Ctl({"stop", "-m", "immediate"});
        if (!_root.empty()) std::filesystem::remove_all(_root);
    }

    // Creates and starts the cluster; false and `error` when it cannot.
    bool Create(const std::filesystem::path& bin, std::string& error) {
        _bin = bin;
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-pg-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return error = "mkdtemp failed", false;
        _root = pattern;
        if (::geteuid() == 0) {
            // PostgreSQL will not run as root: the cluster and its folder belong to nobody.
            passwd* user = ::getpwnam("nobody");
            if (!user) return error = "no user nobody to run PostgreSQL as", false;
            _uid = user->pw_uid;
            _gid = user->pw_gid;
            if (::chown(_root.c_str(), _uid, _gid) != 0) return error = "cannot give the folder to nobody", false;
        }
        _port = FreeLoopbackPort();
        if (Run({(_bin / "initdb").string(), "-D", Data(), "-U", "tessaly", "-A", "trust", "--no-sync", "-E", "UTF8",
                 "--no-locale"}) != 0)
            return error = "initdb failed: see " + Log(), false;
        if (!Start()) return error = "pg_ctl start failed: see " + Log(), false;
        return true;
    }

    bool Start() {
        _started = Ctl({"start", "-w", "-t", "60", "-l", (_root / "server.log").string(), "-o",
                        "-p " + std::to_string(_port) + " -k " + _root.string() +
                            " -c listen_addresses=127.0.0.1 -c max_connections=200"}) == 0;
        return _started;
    }
    // Stops at once, as a crash or an operator's fast shutdown does: open sessions are cut.
    bool Stop() {
        bool ok = Ctl({"stop", "-w", "-m", "fast"}) == 0;
        if (ok) _started = false;
        return ok;
    }

    // Stops every process of the cluster where it stands (SIGSTOP), as a database host that
    // silently drops its packets: connections stay open, nothing is answered. False when the
    // cluster's processes cannot be found.
    bool Freeze() {
        _frozen = Processes();
        for (pid_t pid : _frozen) ::kill(pid, SIGSTOP);
        return !_frozen.empty();
    }
    // Lets the frozen processes go on.
    void Thaw() {
        for (pid_t pid : _frozen) ::kill(pid, SIGCONT);
        _frozen.clear();
    }

    std::string Url(const std::string& database = "postgres") const {
        return "postgresql://tessaly@127.0.0.1:" + std::to_string(_port) + "/" + database;
    }
    int Port() const { return _port; }
    std::string Log() const { return (_root / "commands.log").string(); }

private:
    std::string Data() const { return (_root / "data").string(); }

    // The postmaster (first line of postmaster.pid) and its children.
    std::vector<pid_t> Processes() const {
        std::vector<pid_t> found;
        std::ifstream pidFile(std::filesystem::path(Data()) / "postmaster.pid");
        pid_t postmaster = 0;
        if (!(pidFile >> postmaster) || postmaster <= 0) return found;
        found.push_back(postmaster);
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // pid (name) state ppid ...: the name may hold spaces, so read after its last ')'.
            std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            pid_t parent = 0;
            std::istringstream rest(line.substr(close + 1));
            if (rest >> state >> parent && parent == postmaster) found.push_back(std::stoi(line));
        }
        return found;
    }

    int Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {(_bin / "pg_ctl").string(), "-D", Data()});
        return Run(args);
    }

    // Runs a command as the cluster's user with its output in commands.log; its exit code.
    int Run(const std::vector<std::string>& args) {
        pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            int log = ::open(Log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            if (::geteuid() == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(_gid) != 0 || ::setuid(_uid) != 0) ::_exit(126);
            }
            ::setenv("LC_ALL", "C", 1);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }


    std::filesystem::path _bin;
    std::filesystem::path _root;
    uid_t _uid = 0;
    gid_t _gid = 0;
    int _port = 0;
    bool _started = false;
    std::vector<pid_t> _frozen;
};

} // namespace tessaly::server::test
