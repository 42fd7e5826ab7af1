#pragma once

#include "devbackend/DevBackendState.h"

#include <QObject>
#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerResponder;

namespace devbackend {

// Serves a State over HTTP on 127.0.0.1. Every request, whatever its path, goes to the State.
class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(QString token, QObject* parent = nullptr);
    ~Server() override;

    // Listens on `port` (0: any free port). Returns the port, or 0 when listening failed.
    quint16 listen(quint16 port);
    quint16 port() const { return port_; }

    State& state() { return state_; }
    const State& state() const { return state_; }

private:
    State state_;
    std::unique_ptr<QHttpServer> http_;
    // Answers held back on purpose (a stalled reply); dropped with the server.
    std::vector<std::unique_ptr<QHttpServerResponder>> stalled_;
    quint16 port_ = 0;
};

} // namespace devbackend
