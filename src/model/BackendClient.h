#pragma once

// Every exchange with the helpdesk backend: GETs and form POSTs through request(), the one JSON POST
// through requestJSON(). The client only turns the HTTP outcome into a body or an error; what a reply
// means is up to the caller.

#include "model/Records.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

struct BackendError {
    enum class Kind {
        BadURL, // no configuration held, or the URL text is not a valid URL
        AuthenticationRequired, // the backend answered 403
        Transport, // connection failure, time-out, refused redirect, a reply over its size cap, any other
                   // transport failure
        JSONWriter, // requestJSON only: the body cannot be written as JSON
    };
    Kind kind;
    QString text; // for logs
};

// Either the reply body (of any HTTP status but 403) or an error.
struct BackendResult {
    QByteArray body;
    std::optional<BackendError> error;

    bool ok() const { return !error; }
    static BackendResult success(QByteArray body) { return { std::move(body), std::nullopt }; }
    static BackendResult failure(BackendError::Kind kind, QString text = {})
    {
        return { {}, BackendError { kind, std::move(text) } };
    }
};

// The pairs of a form, sent in this order.
using BackendForm = std::vector<std::pair<QString, QString>>;
// Called exactly once per request, later, on the main thread (never from inside the call).
using BackendDone = std::function<void(const BackendResult&)>;

class BackendClient {
public:
    virtual ~BackendClient() = default;

    // The one path whose reply is a picture rather than a JSON record (and is allowed a larger reply).
    static inline const QString avatarPath = QStringLiteral("/agent/support-avatar/");

    // `method` is "GET" or "POST"; only a "POST" sends the form. `query` is appended after "?" exactly
    // as given (callers encode values with formValueEncoded); empty means no query.
    virtual void request(
        const QString& method, const QString& path, const BackendForm& form, const QString& query, BackendDone done)
        = 0;
    // A POST of `body` as compact JSON.
    virtual void requestJSON(const QString& path, const nlohmann::json& body, BackendDone done) = 0;
};

// A text percent-encoded as a form or query value: ASCII letters and digits and - . _ ~ ! $ ' ( ) * , / : ; ? @
// stay; every other character, "&", "+", "=", space, "%" and all non-ASCII ones included, becomes
// "%XX" per UTF-8 byte.
QByteArray formValueEncoded(const QString& value);

// A request fails once no data has moved for this long.
struct BackendTimeouts {
    std::chrono::milliseconds request { std::chrono::seconds(45) };
    std::chrono::milliseconds json { std::chrono::seconds(90) };
};

// The URL of a backend request: base_url + path + device_id, then "?" + query when there is one, joined
// exactly as given (no separator added or removed, nothing encoded). None when the text is not a valid
// absolute URL; a space anywhere makes it invalid.
std::optional<QUrl> backendUrl(const SupportConfig& config, const QString& path, const QString& query);

// The backend over HTTP. The configuration is read through `config` at every call, so a
// configuration loaded or cleared in between applies to the next request.
class HttpBackendClient : public QObject, public BackendClient {
    Q_OBJECT
public:
    using ConfigProvider = std::function<std::optional<SupportConfig>()>;

    static constexpr const char* tokenHeader = "X-Orvy-Support-Token";

    explicit HttpBackendClient(ConfigProvider config, BackendTimeouts timeouts = {}, QObject* parent = nullptr);
    ~HttpBackendClient() override;

    void request(const QString& method, const QString& path, const BackendForm& form, const QString& query,
        BackendDone done) override;
    void requestJSON(const QString& path, const nlohmann::json& body, BackendDone done) override;

private:
    // The request for base_url + path + device_id (+ "?" query), or the bad-URL error.
    std::optional<QNetworkRequest> prepare(
        const QString& path, const QString& query, std::chrono::milliseconds timeout, BackendDone& done);
    void finishLater(BackendDone done, BackendResult result);
    // Fails the request as a transport error once the reply passes `maxBytes`.
    void deliverWhenFinished(QNetworkReply* reply, qint64 maxBytes, BackendDone done);

    ConfigProvider config_;
    BackendTimeouts timeouts_;
    QNetworkAccessManager* network_;
};
