/*
 * Reports the end of a show-me session to the relay. showMeRelayEndUrl derives the target from the
 * phone link, showMeEndBody builds the JSON, and HttpShowMeRelay::post sends one request per call,
 * running the caller's callback when that reply finishes.
 */
#include "model/ShowMeRelay.h"
#include "model/ReplyLimit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

std::optional<QUrl> showMeRelayEndUrl(const QString& phoneUrl)
{
    const QUrl phone(phoneUrl, QUrl::StrictMode);
    if (!phone.isValid() || phone.scheme().isEmpty() || phone.host().isEmpty())
        return std::nullopt;
    QUrl relay;
    relay.setScheme(phone.scheme());
    relay.setHost(phone.host(QUrl::FullyEncoded));
    relay.setPath(QStringLiteral("/api/relay/showme-end"));
    if (!relay.isValid())
        return std::nullopt;
    return relay;
}

QByteArray showMeEndBody(const QString& token)
{
    const nlohmann::json body = { { "token", token.toStdString() }, { "by", "user" } };
    // The replace handler makes dump substitute invalid UTF-8 instead of throwing, so building the
    // body cannot fail.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

HttpShowMeRelay::HttpShowMeRelay(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , timeout_(timeout)
    , network_(new QNetworkAccessManager(this))
{
    // Redirects are followed only to the same origin, so the report is never passed on to another
    // host.
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

void HttpShowMeRelay::post(const QUrl& url, const QByteArray& jsonBody, std::function<void()> done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(timeout_.count()));
    QNetworkReply* reply = network_->post(request, jsonBody);
    limitReplySize(reply, jsonReplyMaxBytes); // ignored, yet buffered while it comes in
    // done runs on every finish, including a timeout or an abort by the size cap; the reply is
    // released afterwards with deleteLater.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        if (done)
            done();
    });
}
