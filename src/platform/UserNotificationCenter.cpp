#include "platform/UserNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// The freedesktop sound theme's generic "a message arrived", the desktop's default for a notification.
const QString defaultSoundName = QStringLiteral("message");
// Let the server decide how long a notification stays.
constexpr int serverDefaultExpiry = -1;

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(
    QString applicationName, QString desktopEntry, QDBusConnection bus, std::chrono::milliseconds timeout)
    : applicationName_(std::move(applicationName))
    , desktopEntry_(std::move(desktopEntry))
    , bus_(std::move(bus))
    , timeoutMs_(int(timeout.count()))
{
    // Naming the service makes the bus deliver these signals only from the name's owner: no other client
    // of the session can answer a notification for the user.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
        SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
        SLOT(notificationClosed(uint, uint)));
}

void FreedesktopNotificationCenter::setCategories(std::vector<UserNotificationCategory> categories)
{
    categories_ = std::move(categories);
}

void FreedesktopNotificationCenter::requestAuthorization(std::function<void(bool granted)> answer)
{
    call(QStringLiteral("GetServerInformation"), {},
        [answer = std::move(answer)](const QDBusMessage& reply) { answer(reply.type() == QDBusMessage::ReplyMessage); });
}

void FreedesktopNotificationCenter::add(const UserNotificationRequest& request)
{
    const std::uint64_t generation = generation_[request.identifier] = ++nextGeneration_;
    // Buttons only for a server that shows them; the texts in any case.
    call(QStringLiteral("GetCapabilities"), {}, [this, request, generation](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || generation_[request.identifier] != generation)
            return;
        notify(request, reply.arguments().value(0).toStringList().contains(QStringLiteral("actions")), generation);
    });
}

void FreedesktopNotificationCenter::notify(const UserNotificationRequest& request, bool withActions, std::uint64_t generation)
{
    QStringList actions;
    if (withActions) {
        // The click on the notification itself.
        actions << defaultActionIdentifier << QString();
        for (const UserNotificationCategory& category : categories_) {
            if (category.identifier != request.category)
                continue;
            for (const UserNotificationAction& action : category.actions)
                actions << action.identifier << action.title;
        }
    }
    const auto shown = idByIdentifier_.find(request.identifier);
    const uint replaces = shown == idByIdentifier_.end() ? 0 : shown->second;
    const QVariantMap hints { { QStringLiteral("desktop-entry"), desktopEntry_ },
        { QStringLiteral("sound-name"), defaultSoundName } };
    call(QStringLiteral("Notify"),
        { applicationName_, replaces, desktopEntry_, request.title, request.body, actions, hints, serverDefaultExpiry },
        [this, request, generation](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage)
                return;
            const std::uint32_t id = reply.arguments().value(0).toUInt();
            const auto current = idByIdentifier_.find(request.identifier);
            if (generation_[request.identifier] != generation) {
                // Removed or replaced while on its way: it must not stay on screen.
                if (current == idByIdentifier_.end() || current->second != id)
                    close(id);
                return;
            }
            if (current != idByIdentifier_.end())
                posted_.erase(current->second);
            idByIdentifier_[request.identifier] = id;
            posted_[id] = Posted { request.identifier, request.category };
        });
}

void FreedesktopNotificationCenter::remove(const QString& identifier)
{
    generation_[identifier] = ++nextGeneration_;
    const auto shown = idByIdentifier_.find(identifier);
    if (shown == idByIdentifier_.end())
        return;
    close(shown->second);
    posted_.erase(shown->second);
    idByIdentifier_.erase(shown);
}

void FreedesktopNotificationCenter::close(std::uint32_t id)
{
    call(QStringLiteral("CloseNotification"), { uint(id) }, [](const QDBusMessage&) { });
}

void FreedesktopNotificationCenter::setOnResponse(std::function<void(const UserNotificationResponse&)> onResponse)
{
    onResponse_ = std::move(onResponse);
}

std::optional<std::uint32_t> FreedesktopNotificationCenter::serverId(const QString& identifier) const
{
    const auto shown = idByIdentifier_.find(identifier);
    if (shown == idByIdentifier_.end())
        return std::nullopt;
    return shown->second;
}

void FreedesktopNotificationCenter::actionInvoked(uint id, const QString& actionKey)
{
    // The server announces every application's notifications to everyone: ours are the ids we keep.
    const auto ours = posted_.find(id);
    if (ours == posted_.end() || !onResponse_)
        return;
    onResponse_(UserNotificationResponse { ours->second.identifier, ours->second.category, actionKey });
}

void FreedesktopNotificationCenter::notificationClosed(uint id, uint)
{
    const auto ours = posted_.find(id);
    if (ours == posted_.end())
        return;
    idByIdentifier_.erase(ours->second.identifier);
    posted_.erase(ours);
}

void FreedesktopNotificationCenter::call(
    const QString& method, const QVariantList& arguments, std::function<void(const QDBusMessage&)> then)
{
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [then = std::move(then)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        then(w->reply());
    });
}
