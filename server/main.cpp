// tessaly-server: the reference game server and content server. Runs until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <string>

#include "server/FileLimit.h"
#include "server/GameServer.h"
#include "server/Log.h"
#include "server/Options.h"

int main(int argc, char** argv) {
    using namespace tessaly::server;
    std::string error;
    bool help = false;
    auto options = ParseOptions(argc, argv, error, help);
    if (help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (!options) {
        std::fprintf(stderr, "tessaly-server: %s\n%s", error.c_str(), USAGE);
        return 2;
    }

    // The stop signals are taken by sigwait below; every thread started from here on blocks them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    GameServer server(*options);
    // Every connection takes a descriptor: the cap must fit under the limit of open files.
    if (!FitOpenFiles(options->maxConnections, error) || !server.Start(error)) {
        Log("error", "cannot start: " + error, {});
        return 1;
    }
    std::printf("listening socket=%d http=%d\n", server.SocketPort(), server.HttpPort());
    std::fflush(stdout);
    Log("serving " + options->content.string() + " on " + options->bind + " (socket " +
        std::to_string(server.SocketPort()) + ", http " + std::to_string(server.HttpPort()) + ")");

    int signal = 0;
    sigwait(&stops, &signal);
    Log(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    server.Stop();
    Log("stopped");
    return 0;
}
