// screenshare-serve: the RFB server and the stream server of the agent on the current display (DISPLAY),
// on loopback ports of the caller's choice, until SIGINT or SIGTERM. The session password is read from
// the first line of standard input, so it never shows in the process list.
//
//   echo "$password" | screenshare-serve --rfb-port 5901 --stream-port 5902
//
// A port of 0 leaves that server off.

#include "screenshare/rfb/ScreenServer.h"
#include "screenshare/stream/StreamServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: screenshare-serve --rfb-port PORT --stream-port PORT < password\n");
    return 2;
}

bool parsePort(const char* text, uint16_t& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    uint16_t rfbPort = 0, streamPort = 0;
    bool haveRfb = false, haveStream = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rfb-port")
            haveRfb = parsePort(argv[i + 1], rfbPort);
        else if (option == "--stream-port")
            haveStream = parsePort(argv[i + 1], streamPort);
        else
            return usage();
    }
    if (argc % 2 == 0 || !haveRfb || !haveStream)
        return usage();
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "screenshare-serve: no password on standard input\n");
        return 2;
    }

    // The signals are taken by sigwait below, so every thread the servers start inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Both servers have the same start and viewer-count interface.
    auto serve = [&](auto& server, uint16_t port, const char* name) {
        if (!port)
            return true;
        server.setOnViewerChange([name](int n) { std::printf("%s viewers: %d\n", name, n), std::fflush(stdout); });
        server.start(port, password);
        if (!server.isRunning())
            std::fprintf(stderr, "screenshare-serve: the %s server could not listen on port %u\n", name, port);
        return server.isRunning();
    };
    using screenshare::ScreenServer;
    using screenshare::StreamServer;
    if (!serve(ScreenServer::shared(), rfbPort, "rfb") || !serve(StreamServer::shared(), streamPort, "stream"))
        return 1;
    std::printf("serving: rfb port %u, stream port %u\n", rfbPort, streamPort);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    if (rfbPort)
        ScreenServer::shared().stop();
    if (streamPort)
        StreamServer::shared().stop();
    return 0;
}
