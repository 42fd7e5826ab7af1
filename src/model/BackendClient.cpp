/*
 * Sends the helpdesk backend's requests through Qt's network manager and turns each finished reply
 * into a BackendResult. request and requestJSON both begin with prepare, which reads the
 * configuration anew, builds the URL and adds the token header. If prepare fails, it has already
 * scheduled the callback, so they only return. The body is either a form joined by formBody from
 * formValueEncoded values, or compact JSON refused when it holds a non-finite number.
 * deliverWhenFinished caps the reply size by path and maps the outcome to an oversize, transport,
 * 403 or success result. Errors found before sending reach the callback on a later event-loop turn
 * through finishLater.
 */
#include "model/BackendClient.h"
#include "model/ReplyLimit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <cmath>

QByteArray formValueEncoded(const QString& value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    static const QByteArray kept = "-._~!$'()*,/:;?@";
    QByteArray out;
    for (const char c : value.toUtf8()) {
        // Taken as unsigned so a byte of 0x80 or above shifts to a hex index of 8 to F instead of
        // going negative.
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alnum || kept.contains(c)) {
            out += c;
        } else {
            out += '%';
            // High nibble first: "&" (0x26) becomes "%26", and "é" (UTF-8 C3 A9) becomes "%C3%A9".
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

namespace {

// Pairs are joined with "&" in vector order; keys go in as plain UTF-8, and only values pass
// through formValueEncoded.
QByteArray formBody(const BackendForm& form)
{
    QByteArray body;
    for (const auto& [key, value] : form) {
        if (!body.isEmpty())
            body += '&';
        body += key.toUtf8() + '=' + formValueEncoded(value);
    }
    return body;
}

// The platform's writer refuses what JSON cannot hold; nlohmann would quietly write null for a
// non-finite number, so that case is refused here.
bool hasNonFiniteNumber(const nlohmann::json& value)
{
    // Iterating an object visits its values, so a NaN or infinity at any depth of arrays or
    // objects is found.
    if (value.is_number_float())
        return !std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& element : value)
            if (hasNonFiniteNumber(element))
                return true;
    }
    return false;
}

// Network and proxy failures (connection, time-out, cancellation, TLS, refused redirect) occupy the
// codes below 200; the content and server codes above stand for HTTP statuses whose body is still
// the reply.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Avatars are pictures; every other reply is a JSON record.
qint64 replyMaxBytes(const QString& path)
{
    return path == BackendClient::avatarPath ? imageReplyMaxBytes : jsonReplyMaxBytes;
}

} // namespace

std::optional<QUrl> backendUrl(const SupportConfig& config, const QString& path, const QString& query)
{
    QString text = config.base_url + path + config.device_id;
    if (!query.isEmpty())
        text += u'?' + query;
    const QUrl url(text, QUrl::StrictMode);
    // The relative check refuses text without a scheme, such as that from an empty base_url.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

HttpBackendClient::HttpBackendClient(ConfigProvider config, BackendTimeouts timeouts, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , timeouts_(timeouts)
    , network_(new QNetworkAccessManager(this))
{
    // The support token goes with every request: a redirect may not carry it to another origin.
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

HttpBackendClient::~HttpBackendClient() = default;

void HttpBackendClient::finishLater(BackendDone done, BackendResult result)
{
    // The zero timer runs the callback after control returns to the event loop; with this as
    // context, it is dropped if the client is destroyed first.
    QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] { done(result); });
}

std::optional<QNetworkRequest> HttpBackendClient::prepare(
    const QString& path, const QString& query, std::chrono::milliseconds timeout, BackendDone& done)
{
    // Read on every call, so a configuration cleared since the last request fails this one with
    // BadURL.
    const auto config = config_();
    if (!config) {
        finishLater(std::move(done), BackendResult::failure(BackendError::Kind::BadURL, "no configuration"));
        return std::nullopt;
    }
    const auto url = backendUrl(*config, path, query);
    if (!url) {
        finishLater(std::move(done), BackendResult::failure(BackendError::Kind::BadURL, "invalid URL for " + path));
        return std::nullopt;
    }
    QNetworkRequest request(*url);
    request.setTransferTimeout(int(timeout.count()));
    request.setRawHeader(tokenHeader, config->support_token.toUtf8());
    return request;
}

void HttpBackendClient::request(
    const QString& method, const QString& path, const BackendForm& form, const QString& query, BackendDone done)
{
    // On failure prepare has moved done into finishLater, so nothing here may touch done again.
    auto request = prepare(path, query, timeouts_.request, done);
    if (!request)
        return;
    QNetworkReply* reply = nullptr;
    // The method is compared case-sensitively; any other text goes out through sendCustomRequest
    // with no body.
    if (method == QLatin1String("POST")) {
        request->setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = network_->post(*request, formBody(form));
    } else if (method == QLatin1String("GET")) {
        reply = network_->get(*request);
    } else {
        reply = network_->sendCustomRequest(*request, method.toUtf8());
    }
    deliverWhenFinished(reply, replyMaxBytes(path), std::move(done));
}

void HttpBackendClient::requestJSON(const QString& path, const nlohmann::json& body, BackendDone done)
{
    auto request = prepare(path, QString(), timeouts_.json, done);
    if (!request)
        return;
    QByteArray bytes;
    try {
        // Thrown into the same handler as dump's own exceptions, so both become a JSONWriter
        // error.
        if (hasNonFiniteNumber(body))
            throw std::invalid_argument("a number is not finite");
        bytes = QByteArray::fromStdString(body.dump());
    } catch (const std::exception& e) {
        finishLater(std::move(done), BackendResult::failure(BackendError::Kind::JSONWriter, e.what()));
        return;
    }
    request->setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    deliverWhenFinished(network_->post(*request, bytes), replyMaxBytes(path), std::move(done));
}

void HttpBackendClient::deliverWhenFinished(QNetworkReply* reply, qint64 maxBytes, BackendDone done)
{
    limitReplySize(reply, maxBytes);
    connect(reply, &QNetworkReply::finished, this, [reply, maxBytes, done = std::move(done)] {
        // deleteLater keeps the reply readable for the rest of this handler and frees it after the
        // event loop resumes.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Checked first, so an oversized reply is reported with its cap whatever error it also
        // carries; no status attribute means no HTTP reply arrived.
        if (replyOverLimit(reply, maxBytes)) {
            done(BackendResult::failure(
                BackendError::Kind::Transport, QStringLiteral("reply larger than %1 bytes").arg(maxBytes)));
        } else if (isTransportFailure(reply->error()) || !status.isValid()) {
            done(BackendResult::failure(BackendError::Kind::Transport, reply->errorString()));
        } else if (status.toInt() == 403) {
            done(BackendResult::failure(BackendError::Kind::AuthenticationRequired, "HTTP 403"));
        } else {
            done(BackendResult::success(reply->readAll()));
        }
    });
}
