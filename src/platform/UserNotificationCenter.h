#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

// A button of a notification: the identifier the response carries and the label the user sees.
struct UserNotificationAction {
    QString identifier;
    QString title;
};

// The buttons every notification of a category offers.
struct UserNotificationCategory {
    QString identifier;
    std::vector<UserNotificationAction> actions;
};

// One notification, delivered at once with the desktop's default sound. A new request with the
// identifier of one still on screen replaces it.
struct UserNotificationRequest {
    QString identifier;
    std::optional<QString> category;
    QString title;
    QString body;
};

// What the user did with one of our notifications: one of its category's actions, or
// `defaultActionIdentifier` for a click on the notification itself.
struct UserNotificationResponse {
    QString requestIdentifier;
    std::optional<QString> category;
    QString actionIdentifier;
};

// The desktop's notifications as the shell uses them. Errors are never reported: a notification that
// cannot be shown is simply not shown. Main thread only.
class UserNotificationCenter {
public:
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    virtual ~UserNotificationCenter() = default;
    // The categories of every later request, as one set.
    virtual void setCategories(std::vector<UserNotificationCategory> categories) = 0;
    // Answers, later and on the main thread, whether notifications can be shown now.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    virtual void add(const UserNotificationRequest& request) = 0;
    // Takes the notification with this identifier off the screen, and one still on its way.
    virtual void remove(const QString& identifier) = 0;
    // Responses to notifications of this process only.
    virtual void setOnResponse(std::function<void(const UserNotificationResponse&)> onResponse) = 0;
};

// org.freedesktop.Notifications on the session bus. Authorised means a notification server answers;
// a server without the "actions" capability still shows the texts, without buttons. Responses are taken
// only from the server that owns the name, and only for notifications this process posted.
class FreedesktopNotificationCenter final : public QObject, public UserNotificationCenter {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    FreedesktopNotificationCenter(QString applicationName, QString desktopEntry,
        QDBusConnection bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void setCategories(std::vector<UserNotificationCategory> categories) override;
    void requestAuthorization(std::function<void(bool granted)> answer) override;
    void add(const UserNotificationRequest& request) override;
    void remove(const QString& identifier) override;
    void setOnResponse(std::function<void(const UserNotificationResponse&)> onResponse) override;

    // The server's notification id of the request with this identifier, once the server has answered.
    std::optional<std::uint32_t> serverId(const QString& identifier) const;

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Posted {
        QString identifier;
        std::optional<QString> category;
    };
    // Calls `method` asynchronously; `then` runs with the reply, only when it is not an error.
    void call(const QString& method, const QVariantList& arguments, std::function<void(const QDBusMessage&)> then);
    void notify(const UserNotificationRequest& request, bool withActions, std::uint64_t generation);
    void close(std::uint32_t id);

    QString applicationName_;
    QString desktopEntry_;
    QDBusConnection bus_;
    int timeoutMs_;
    std::vector<UserNotificationCategory> categories_;
    std::function<void(const UserNotificationResponse&)> onResponse_;
    // Every add and remove of an identifier starts a new generation; an answer of an older one is stale.
    std::map<QString, std::uint64_t> generation_;
    std::uint64_t nextGeneration_ = 0;
    std::map<QString, std::uint32_t> idByIdentifier_;
    std::map<std::uint32_t, Posted> posted_;
};
