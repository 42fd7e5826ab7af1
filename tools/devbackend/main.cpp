// orvy-devbackend: a local stand-in for the helpdesk backend, for tests and the demo run.
//
//   orvy-devbackend [--port N] [--token TEXT]
//
// Listens on 127.0.0.1:N (0, the default, picks a free port) and prints the port as one line on
// standard output once it listens. Agent requests must carry the token (default "dev-token").

#include "devbackend/DevBackendServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Local stand-in for the helpdesk backend");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port on 127.0.0.1 (0: any free port).", "port", "0");
    const QCommandLineOption tokenOption("token", "The support token agent requests must carry.", "token", "dev-token");
    parser.addOption(portOption);
    parser.addOption(tokenOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "orvy-devbackend: bad port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    devbackend::Server server(parser.value(tokenOption));
    const quint16 listening = server.listen(quint16(port));
    if (listening == 0) {
        std::fprintf(stderr, "orvy-devbackend: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("%u\n", unsigned(listening));
    std::fflush(stdout);
    return app.exec();
}
