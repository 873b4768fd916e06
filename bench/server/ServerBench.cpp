// Load on the reference server over loopback: 64 clients on the socket link, 64 on the HTTP API,
// 64 registering guests on the durable account store (each answer after its fsync), normal
// clients while 1,100 idle peers sit on each link, and the song files served by us against nginx
// serving the same folder in the same run.
//
// Registration runs on SQLite and on PostgreSQL (a cluster of its own in a temporary folder, when
// Debian's postgresql package is installed), and the video check on PostgreSQL with two
// tessaly-server processes sharing it.
//
//   bench_server [--songs DIR] [--seconds S] [--only socket|http|register|postgresql|idle|files]
//
// DIR defaults to ../songs next to this program (./dev bench makes them in build/release/songs).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/GameServer.h"
#include "LoopbackPort.h"
#include "server/PostgresServer.h"

#ifndef IP_BIND_ADDRESS_NO_PORT
#define IP_BIND_ADDRESS_NO_PORT 24
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const int CLIENTS = std::getenv("BENCH_CLIENTS") ? std::atoi(std::getenv("BENCH_CLIENTS")) : 64;

// Each client thread connects from its own loopback address (127.0.0.2, 127.0.0.3, ...), the way a
// server sees many players: the server closes each socket-link connection first, and from a single
// address the connections it keeps in TIME_WAIT would soon leave the kernel few free ports to pick.
thread_local std::uint32_t clientAddress = INADDR_LOOPBACK;

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (clientAddress != INADDR_LOOPBACK) {
        ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(clientAddress);
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& s) {
    for (std::size_t at = 0; at < s.size();) {
        ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

struct Result {
    long requests = 0;
    long failures = 0;
    double bytes = 0;
    std::vector<double> latencies;   // ms
};

// Runs `one` in `clients` threads for `seconds`; `one` returns the bytes received or -1.
template <class Fn>
Result LoadWith(int clients, double seconds, Fn one) {
    std::vector<Result> parts(clients);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            clientAddress = INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(c);
            auto state = one.Start();
            while (!stop.load(std::memory_order_relaxed)) {
                auto t0 = Clock::now();
                long got = one.Run(state);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (got < 0) {
                    ++parts[c].failures;
                    continue;
                }
                ++parts[c].requests;
                parts[c].bytes += static_cast<double>(got);
                parts[c].latencies.push_back(ms);
            }
            one.End(state);
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    Result all;
    for (auto& p : parts) {
        all.requests += p.requests;
        all.failures += p.failures;
        all.bytes += p.bytes;
        all.latencies.insert(all.latencies.end(), p.latencies.begin(), p.latencies.end());
    }
    return all;
}

template <class Fn>
Result Load(double seconds, Fn one) {
    return LoadWith(CLIENTS, seconds, one);
}

double P99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::size_t k = static_cast<std::size_t>(0.99 * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// One socket exchange per connection, as the game makes them.
struct SocketClient {
    int port;
    std::string frame;
    int Start() { return 0; }
    void End(int) {}
    long Run(int) {
        int fd = Connect(port);
        if (fd < 0) return -1;
        long got = 0;
        if (SendAll(fd, frame)) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) got += n;
        }
        ::close(fd);
        return got > 10 ? got : -1;
    }
};

// HTTP/1.1 with keep-alive: reads one response by its Content-Length.
struct HttpClient {
    int port;
    std::string request;
    struct State {
        int fd = -1;
        std::string buffer;
    };
    State Start() { return {}; }
    void End(State& s) {
        if (s.fd >= 0) ::close(s.fd);
    }
    long Run(State& s) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (s.fd < 0) {
                s.fd = Connect(port);
                s.buffer.clear();
            }
            if (s.fd < 0) return -1;
            long got = Exchange(s);
            if (got >= 0) return got;
            ::close(s.fd);
            s.fd = -1;   // the server closed a kept connection: reconnect once
        }
        return -1;
    }
    long Exchange(State& s) {
        if (!SendAll(s.fd, request)) return -1;
        std::size_t headerEnd;
        char chunk[1 << 16];
        while ((headerEnd = s.buffer.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(s.fd, chunk, sizeof chunk, 0);
            if (n <= 0) return -1;
            s.buffer.append(chunk, static_cast<std::size_t>(n));
        }
        std::string head = s.buffer.substr(0, headerEnd);
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) return -1;
        std::size_t at = head.find("Content-Length: ");
        if (at == std::string::npos) at = head.find("content-length: ");
        if (at == std::string::npos) return -1;
        std::size_t length = std::stoul(head.substr(at + 16));
        std::size_t have = s.buffer.size() - headerEnd - 4;
        while (have < length) {
            ssize_t n = ::recv(s.fd, chunk, sizeof chunk, 0);
            if (n <= 0) return -1;
            have += static_cast<std::size_t>(n);
        }
        s.buffer.clear();   // one request at a time: nothing follows the body
        return static_cast<long>(length);
    }
};

// Files: each client fetches the song files in turn.
struct FileClient {
    int port;
    std::vector<std::string> paths;
    struct State {
        HttpClient::State http;
        std::size_t next = 0;
        std::vector<HttpClient> requests;
    };
    State Start() {
        State s;
        for (const std::string& p : paths)
            s.requests.push_back({port, "GET " + p + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
        return s;
    }
    void End(State& s) {
        if (s.http.fd >= 0) ::close(s.http.fd);
    }
    long Run(State& s) {
        HttpClient& r = s.requests[s.next++ % s.requests.size()];
        return r.Run(s.http);
    }
};

void Print(const char* name, double value, const char* unit) { std::printf("bench %s %.3f %s\n", name, value, unit); }

std::string Framed(const std::string& body) {
    std::string h(10, '\0');
    std::size_t n = body.size();
    for (int i = 9; i >= 0; --i, n /= 10) h[i] = static_cast<char>(n % 10);
    return h + body;
}

// `count` connections that send `opening` and then nothing, from loopback addresses 127.0.`net`.x,
// `perAddress` from each.
std::vector<int> IdlePeers(int port, int count, int net, int perAddress, const std::string& opening) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        clientAddress = (127u << 24) | (static_cast<std::uint32_t>(net) << 8) | static_cast<std::uint32_t>(1 + i / perAddress);
        int fd = Connect(port);
        if (fd < 0) continue;
        if (!opening.empty()) SendAll(fd, opening);
        fds.push_back(fd);
    }
    clientAddress = INADDR_LOOPBACK;
    return fds;
}

std::string FindNginx() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
        if (fs::exists(p)) return p;
    return {};
}

// Starts nginx serving `folder` on a free loopback port; returns its pid (0 on failure).
pid_t StartNginx(const std::string& nginx, const fs::path& folder, const fs::path& work, int& port) {
    port = FreeLoopbackPort();
    fs::create_directories(work / "logs");
    std::ofstream conf(work / "nginx.conf");
    conf << "daemon off;\nworker_processes auto;\npid " << (work / "nginx.pid").string() << ";\n"
         << "error_log " << (work / "logs/error.log").string() << " error;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000;\n"
         << "  client_body_temp_path " << (work / "body").string() << ";\n"
         << "  proxy_temp_path " << (work / "proxy").string() << ";\n"
         << "  fastcgi_temp_path " << (work / "fastcgi").string() << ";\n"
         << "  uwsgi_temp_path " << (work / "uwsgi").string() << ";\n"
         << "  scgi_temp_path " << (work / "scgi").string() << ";\n"
         << "  types { audio/mpeg mp3; text/plain txt; }\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << fs::absolute(folder).string() << ";\n  }\n}\n";
    conf.close();
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string c = (work / "nginx.conf").string(), p = work.string();
        ::execl(nginx.c_str(), nginx.c_str(), "-c", c.c_str(), "-p", p.c_str(), nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        int fd = Connect(port);
        if (fd >= 0) {
            ::close(fd);
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return 0;
}

// GUESTS guests of its own per client, registered at its start; then one video check (1009 + 1056,
// a write: the count of the hour goes up) per exchange, guests and servers in turn, so that each
// guest's hour holds a few videos as a player's does.
struct VideoClient {
    static constexpr int GUESTS = 32;
    int ports[2];
    struct State {
        std::vector<std::string> frames;
        unsigned turn = 0;
    };
    static std::string Exchange(int port, const std::string& frame) {
        int fd = Connect(port);
        if (fd < 0) return {};
        std::string reply;
        if (SendAll(fd, frame)) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return reply;
    }
    State Start() {
        State s;
        const std::string registration = Framed(nlohmann::json({{"request", 1063}}).dump());
        for (int attempt = 0; attempt < 4 * GUESTS && s.frames.size() < GUESTS; ++attempt) {
            std::string reply = Exchange(ports[attempt % 2], registration);
            if (reply.size() <= 10) continue;
            auto account = nlohmann::json::parse(reply.substr(10), nullptr, false)["account"];
            if (!account.is_object()) continue;
            s.frames.push_back(Framed(nlohmann::json({{"request", 1009},
                                                      {"subRequest", 1056},
                                                      {"account", {{"id", account["id"]}, {"credential", account["credential"]}}}})
                                          .dump()));
        }
        return s;
    }
    void End(State&) {}
    long Run(State& s) {
        if (s.frames.empty()) return -1;
        unsigned turn = s.turn++;
        // Each guest goes to the other server on its next round.
        std::string reply = Exchange(ports[(turn + turn / s.frames.size()) % 2], s.frames[turn % s.frames.size()]);
        // Only the allowance itself counts, not a refusal.
        return reply.find("\"response\":100") != std::string::npos ? static_cast<long>(reply.size()) : -1;
    }
};

// A tessaly-server process on free ports; its pid and ports, or pid 0.
struct Process {
    pid_t pid = 0;
    int socketPort = 0;
};
Process StartServerProcess(const fs::path& program, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(out[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line += c;
    ::close(out[0]);
    Process p;
    if (std::sscanf(line.c_str(), "listening socket=%d", &p.socketPort) == 1) p.pid = pid;
    else ::waitpid(pid, nullptr, 0);
    return p;
}

void StopProcess(Process& p) {
    if (p.pid <= 0) return;
    ::kill(p.pid, SIGTERM);
    ::waitpid(p.pid, nullptr, 0);
    p.pid = 0;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path songs = self.parent_path().parent_path() / "songs";
    double seconds = 3.0;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--songs") songs = argv[i + 1];
        if (a == "--seconds") seconds = std::atof(argv[i + 1]);
        if (a == "--only") only = argv[i + 1];
    }
    fs::path work = fs::temp_directory_path() / ("tessaly-bench-server-" + std::to_string(::getpid()));
    fs::remove_all(work);

    tessaly::server::Options options;
    options.port = 0;
    options.httpPort = 0;
    options.data = work / "data";
    options.content = songs;
    if (const char* threads = std::getenv("BENCH_SERVER_THREADS")) options.threads = std::atoi(threads);
    tessaly::server::GameServer server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "bench_server: %s\n", error.c_str());
        return 1;
    }
    // The catalog, as the game asks for it at every start.
    const std::string body = nlohmann::json({{"request", std::getenv("BENCH_CODE") ? std::atoi(std::getenv("BENCH_CODE")) : 1041}, {"apiVersion", 1}, {"appName", "Tessaly"},
                                             {"platform", "Android"}, {"language", "EN"}})
                                 .dump();

    SocketClient socketClient{server.SocketPort(), Framed(body)};
    auto wanted = [&](const char* part) { return only.empty() || only == part; };
    if (wanted("socket")) {
        Result s = Load(seconds, socketClient);
        Print("server.socket_rps", static_cast<double>(s.requests) / seconds, "req/s");
        Print("server.socket_p99_ms", P99(s.latencies), "ms");
        if (s.failures) std::fprintf(stderr, "bench_server: %ld socket exchanges failed\n", s.failures);
    }

    if (wanted("register")) {
        // Guests registering at once: each answer waits for its transaction's fsync; registrations
        // that arrive together share one.
        SocketClient registering{server.SocketPort(), Framed(nlohmann::json({{"request", 1063}}).dump())};
        Result r = Load(seconds, registering);
        Print("server.register_rps", static_cast<double>(r.requests) / seconds, "req/s");
        Print("server.register_p99_ms", P99(r.latencies), "ms");
        if (r.failures) std::fprintf(stderr, "bench_server: %ld registrations failed\n", r.failures);
    }

    if (wanted("postgresql")) {
        auto bin = tessaly::server::test::PostgresServer::FindBin();
        tessaly::server::test::PostgresServer postgres;
        std::string pgError;
        if (bin.empty()) {
            std::fprintf(stderr, "bench_server: PostgreSQL is not installed; the postgresql figures are skipped\n");
        } else if (!postgres.Create(bin, pgError)) {
            std::fprintf(stderr, "bench_server: PostgreSQL did not start: %s\n", pgError.c_str());
        } else {
            // The same 64 clients registering, on PostgreSQL (synchronous_commit on: each answer
            // waits for its commit's WAL flush).
            tessaly::server::Options pg = options;
            pg.database = postgres.Url();
            pg.data = work / "pg-data";
            tessaly::server::GameServer onPostgres(pg);
            if (!onPostgres.Start(error)) {
                std::fprintf(stderr, "bench_server: %s\n", error.c_str());
            } else {
                SocketClient registering{onPostgres.SocketPort(), Framed(nlohmann::json({{"request", 1063}}).dump())};
                Result r = Load(seconds, registering);
                Print("server.register_rps_postgresql", static_cast<double>(r.requests) / seconds, "req/s");
                Print("server.register_p99_ms_postgresql", P99(r.latencies), "ms");
                if (r.failures) std::fprintf(stderr, "bench_server: %ld registrations failed on PostgreSQL\n", r.failures);
                onPostgres.Stop();
            }
            // Two server processes on the database, each client's guest checking videos on both.
            fs::path program = self.parent_path().parent_path() / "bin" / "tessaly-server";
            std::vector<std::string> args = {"--port", "0", "--http-port", "0", "--db", postgres.Url(),
                                             "--content", songs.string(), "--video-limit", "1000000",
                                             "--max-per-address", "1000", "--threads",
                                             std::to_string(std::max(2u, std::thread::hardware_concurrency() / 2))};
            Process a = StartServerProcess(program, args), b = StartServerProcess(program, args);
            if (!a.pid || !b.pid) {
                std::fprintf(stderr, "bench_server: %s did not start twice\n", program.c_str());
            } else {
                Result v = Load(seconds, VideoClient{{a.socketPort, b.socketPort}});
                Print("server.video_check_rps", static_cast<double>(v.requests) / seconds, "req/s");
                Print("server.video_check_p99_ms", P99(v.latencies), "ms");
                if (v.failures) std::fprintf(stderr, "bench_server: %ld video checks failed\n", v.failures);
            }
            StopProcess(a);
            StopProcess(b);
        }
    }

    std::string post = "json=" + body;
    HttpClient httpClient{server.HttpPort(), "POST /tessaly/api/v1/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                             "application/json\r\nContent-Length: " +
                                                 std::to_string(post.size()) + "\r\n\r\n" + post};
    if (wanted("http")) {
        Result h = Load(seconds, httpClient);
        Print("server.http_rps", static_cast<double>(h.requests) / seconds, "req/s");
        Print("server.http_p99_ms", P99(h.latencies), "ms");
        if (h.failures) std::fprintf(stderr, "bench_server: %ld HTTP exchanges failed\n", h.failures);
    }
    if (wanted("idle")) {
        // 1,100 idle peers on each link: on the socket link from ten addresses (more than one
        // address may hold), on HTTP from fifty (all held, each with half a request line). Eight
        // normal clients are timed meanwhile.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> idle = IdlePeers(server.SocketPort(), 1100, 2, 110, "");
        std::vector<int> idleHttp = IdlePeers(server.HttpPort(), 1100, 3, 22, "GET /tessaly/sou");
        idle.insert(idle.end(), idleHttp.begin(), idleHttp.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Result s = LoadWith(8, seconds, socketClient);
        Result h = LoadWith(8, seconds, httpClient);
        Print("server.idle_socket_p99_ms", P99(s.latencies), "ms");
        Print("server.idle_http_p99_ms", P99(h.latencies), "ms");
        if (s.failures || h.failures)
            std::fprintf(stderr, "bench_server: %ld socket and %ld HTTP exchanges failed beside idle peers\n", s.failures,
                         h.failures);
        for (int fd : idle) ::close(fd);
    }
    if (!wanted("files")) {
        server.Stop();
        fs::remove_all(work);
        return 0;
    }

    std::vector<std::string> paths;
    for (const auto& e : fs::directory_iterator(songs / "tessaly/sound")) paths.push_back("/tessaly/sound/" + e.path().filename().string());
    for (const auto& e : fs::directory_iterator(songs / "tessaly/notes")) paths.push_back("/tessaly/notes/" + e.path().filename().string());
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(stderr, "bench_server: no song files in %s (run tessaly-songs --out first)\n", songs.c_str());
        return 1;
    }
    Result ours = Load(seconds, FileClient{server.HttpPort(), paths});
    double oursRate = ours.bytes / seconds / 1e6;
    Print("server.files_mb_per_s", oursRate, "MB/s");
    server.Stop();

    std::string nginx = FindNginx();
    int status = 0;
    if (nginx.empty()) {
        std::fprintf(stderr, "bench_server: nginx is not installed; server.files_vs_nginx skipped\n");
    } else {
        int port = 0;
        pid_t pid = StartNginx(nginx, songs, work / "nginx", port);
        if (!pid) {
            std::fprintf(stderr, "bench_server: nginx did not start\n");
            status = 1;
        } else {
            Result theirs = Load(seconds, FileClient{port, paths});
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            double theirRate = theirs.bytes / seconds / 1e6;
            Print("server.files_nginx_mb_per_s", theirRate, "MB/s");
            Print("server.files_vs_nginx", theirRate > 0 ? oursRate / theirRate : 0.0, "ratio");
        }
    }
    fs::remove_all(work);
    return status;
}
