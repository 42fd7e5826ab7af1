#pragma once

#include "platform/SettingsStore.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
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
    // Kept on screen until the user answers it or it is removed, where others go after a while; except on a
    // server that shows no buttons, which could keep it only as a dialog of its own that nothing takes away.
    bool critical = false;
    // What a server that shows no buttons shows in place of `body`, when `body` speaks of the buttons.
    std::optional<QString> bodyWithoutButtons {};
    // Comes back with every response to this posting, so that the poster can tell which of its postings under
    // one identifier the user answered (a server may keep an earlier one on screen).
    QString tag {};
};

// What the user did with one of our notifications: one of its category's actions, or
// `defaultActionIdentifier` for a click on the notification itself.
struct UserNotificationResponse {
    QString requestIdentifier;
    std::optional<QString> category;
    QString actionIdentifier;
    QString tag {}; // the answered posting's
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
    // Responses to notifications of this process only, also to one it removed or replaced that the desktop
    // still shows.
    virtual void setOnResponse(std::function<void(const UserNotificationResponse&)> onResponse) = 0;
};

// org.freedesktop.Notifications on the session bus. Authorised means a notification server answers;
// a server without the "actions" capability still shows the texts, without buttons. Responses are taken
// only from the server that owns the name, and only for notifications this process posted.
//
// The server's id of each notification on screen is kept in the user's settings together with the server
// that gave it (the bus's id and the server's unique name, neither of which is ever reused), so a later
// process of ours takes down or replaces what an earlier one left, and never touches an id that a newer
// server handed to another application. When the server changes, every id it gave is forgotten.
//
// A server may leave a notification on screen after closing it (notification-daemon answers
// CloseNotification and says NotificationClosed, and the bubble stays, buttons and all): the ids of the
// latest notifications this process took down, or that went otherwise, are kept a while longer, so their
// buttons still answer with what their posting carried.
class FreedesktopNotificationCenter final : public QObject, public UserNotificationCenter {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    FreedesktopNotificationCenter(QString applicationName, QString desktopEntry, SettingsStore& settings,
        QDBusConnection bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void setCategories(std::vector<UserNotificationCategory> categories) override;
    void requestAuthorization(std::function<void(bool granted)> answer) override;
    void add(const UserNotificationRequest& request) override;
    void remove(const QString& identifier) override;
    void setOnResponse(std::function<void(const UserNotificationResponse&)> onResponse) override;

    // The server's notification id of the request with this identifier, once the server has answered.
    std::optional<std::uint32_t> serverId(const QString& identifier) const;
    // The settings key that keeps the server's id of the notification with this identifier.
    static QString settingsKey(const QString& identifier);

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Posted {
        QString identifier;
        std::optional<QString> category;
        QString tag;
    };
    // Calls `method` of the notification server, or of the bus itself, asynchronously; `then` runs with
    // the reply, an error reply too.
    void call(const QString& method, const QVariantList& arguments, std::function<void(const QDBusMessage&)> then);
    void callBus(const QString& method, const QVariantList& arguments, std::function<void(const QDBusMessage&)> then);
    void send(QDBusMessage message, std::function<void(const QDBusMessage&)> then);
    void notify(const UserNotificationRequest& request, bool withActions, std::uint64_t generation);
    void close(std::uint32_t id);

    // Runs `then` once the server in charge is known: at once when it is, else when the bus has answered.
    void whenServerKnown(std::function<void()> then);
    void serverOwnerChanged(const QString& owner);
    // "<bus id> <unique name>" of the server with that unique name; empty when either is not known.
    QString serverIdentity(const QString& owner) const;
    // The id kept in the settings for this identifier, when the server in charge gave it.
    std::optional<std::uint32_t> keptId(const QString& identifier) const;
    void keep(const QString& identifier, std::uint32_t id, const QString& owner);
    // Drops the identifier's notification from this process's books and from the settings.
    void forget(const QString& identifier);
    // The same, remembering its id among those gone (taken down or closed) whose buttons may still show.
    void retire(const QString& identifier);
    void rememberGone(std::uint32_t id, Posted posted);

    QString applicationName_;
    QString desktopEntry_;
    SettingsStore& settings_;
    QDBusConnection bus_;
    int timeoutMs_;
    std::vector<UserNotificationCategory> categories_;
    std::function<void(const UserNotificationResponse&)> onResponse_;
    // Every add and remove of an identifier starts a new generation; an answer of an older one is stale.
    std::map<QString, std::uint64_t> generation_;
    std::uint64_t nextGeneration_ = 0;
    std::map<QString, std::uint32_t> idByIdentifier_;
    std::map<std::uint32_t, Posted> posted_;
    // The latest ids that are no longer on our books, newest first; only the server that gave them knows them.
    std::deque<std::pair<std::uint32_t, Posted>> gone_;
    // The server in charge, learnt once from the bus and followed through its owner changes.
    QString busId_;
    QString serverOwner_; // its unique name; empty: no server
    bool serverKnown_ = false;
    bool ownerChangedSinceAsked_ = false;
    std::vector<std::function<void()>> untilServerKnown_;
};
