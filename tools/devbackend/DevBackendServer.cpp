/*
 * Puts a State behind a Qt HTTP server that listens only on the loopback address. No routes are
 * registered, so every request reaches one handler, which copies the method, encoded path and
 * query, headers and body into a Request, asks the State for a Reply and writes that reply out. A
 * reply marked as stalled is never written, and its responder is kept until the server is
 * destroyed.
 */
#include "devbackend/DevBackendServer.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace devbackend {

namespace {

// Any method without a case here arrives as "OTHER", which no State route accepts.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

} // namespace

Server::Server(QString token, QObject* parent)
    : QObject(parent)
    , state_(std::move(token))
    , http_(std::make_unique<QHttpServer>())
{
    // No routes: every request lands here and the State does the routing, so nothing is answered
    // without being logged.
    http_->setMissingHandler([this](const QHttpServerRequest& httpRequest, QHttpServerResponder&& responder) {
        Request request;
        request.method = methodName(httpRequest.method());
        // FullyEncoded keeps percent escapes, so the State decodes the path and query itself.
        request.path = httpRequest.url().path(QUrl::FullyEncoded);
        request.query = httpRequest.url().query(QUrl::FullyEncoded);
        request.headers = httpRequest.headers();
        request.body = httpRequest.body();
        const Reply reply = state_.handle(request);
        if (reply.stall) {
            // Keeping the moved responder leaves the connection open with no answer, so the client
            // waits until the server is destroyed.
            stalled_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder.writeHeader("Content-Type", reply.contentType);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        for (const auto& [name, value] : reply.headers)
            responder.writeHeader(name, value);
        responder.writeBody(reply.body);
    });
}

Server::~Server() = default;

quint16 Server::listen(quint16 port)
{
    // Port 0 lets the system pick a free port, and the port actually bound is the one stored and
    // returned.
    port_ = http_->listen(QHostAddress::LocalHost, port);
    return port_;
}

} // namespace devbackend
