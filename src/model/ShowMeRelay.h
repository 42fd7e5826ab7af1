#pragma once

// The phone show-me relay: the one request the agent sends outside the backend client. It goes to the
// host named in the backend's phone link, so it never carries the support token or the device identifier.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// Where the user's end of a show-me session is reported: the phone link's scheme and host (its port,
// path and query dropped) with the relay's path. None when the link has no scheme or host.
std::optional<QUrl> showMeRelayEndUrl(const QString& phoneUrl);

// The JSON body of that report: {"token": token, "by": "user"}.
QByteArray showMeEndBody(const QString& token);

class ShowMeRelay {
public:
    virtual ~ShowMeRelay() = default;
    // POSTs `jsonBody` to `url`; `done` runs once, later, on the main thread, whatever the outcome (the reply
    // is of no interest).
    virtual void post(const QUrl& url, const QByteArray& jsonBody, std::function<void()> done) = 0;
};

class HttpShowMeRelay : public QObject, public ShowMeRelay {
    Q_OBJECT
public:
    explicit HttpShowMeRelay(std::chrono::milliseconds timeout = std::chrono::seconds(20), QObject* parent = nullptr);
    void post(const QUrl& url, const QByteArray& jsonBody, std::function<void()> done) override;

private:
    std::chrono::milliseconds timeout_;
    QNetworkAccessManager* network_;
};
