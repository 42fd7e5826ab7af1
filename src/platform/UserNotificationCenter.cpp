#include "platform/UserNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <algorithm>
#include <utility>

namespace {

// The freedesktop sound theme's generic "a message arrived", the desktop's default for a notification.
const QString defaultSoundName = QStringLiteral("message");
// Let the server decide how long a notification stays, or keep it until it is closed.
constexpr int serverDefaultExpiry = -1;
constexpr int neverExpires = 0;
// The urgency levels of notifications are 0 low, 1 normal and 2 critical.
constexpr uchar criticalUrgency = 2;

// How many ids of notifications that went are kept: a few requests' worth of bubbles a server may leave.
constexpr size_t goneKept = 32;

// Picks the entry of `id` among those gone.
auto isGone(std::uint32_t id)
{
    return [id](const auto& entry) { return entry.first == id; };
}

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

bool answered(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QString applicationName, QString desktopEntry,
    SettingsStore& settings, QDBusConnection bus, std::chrono::milliseconds timeout)
    : applicationName_(std::move(applicationName))
    , desktopEntry_(std::move(desktopEntry))
    , settings_(settings)
    , bus_(std::move(bus))
    , timeoutMs_(int(timeout.count()))
{
    // Naming the service makes the bus deliver these signals only from the name's owner: no other client
    // of the session can answer a notification for the user.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
        SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
        SLOT(notificationClosed(uint, uint)));

    auto* owners = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) { serverOwnerChanged(owner); });
    callBus(QStringLiteral("GetId"), {}, [this](const QDBusMessage& id) {
        busId_ = answered(id) ? id.arguments().value(0).toString() : QString();
        callBus(QStringLiteral("GetNameOwner"), { service }, [this](const QDBusMessage& owner) {
            // An answer older than a change seen since is stale; no owner is no server.
            if (!ownerChangedSinceAsked_)
                serverOwner_ = answered(owner) ? owner.arguments().value(0).toString() : QString();
            serverKnown_ = true;
            for (auto& then : std::exchange(untilServerKnown_, {}))
                then();
        });
    });
}

void FreedesktopNotificationCenter::setCategories(std::vector<UserNotificationCategory> categories)
{
    categories_ = std::move(categories);
}

void FreedesktopNotificationCenter::requestAuthorization(std::function<void(bool granted)> answer)
{
    call(QStringLiteral("GetServerInformation"), {},
        [answer = std::move(answer)](const QDBusMessage& reply) { answer(answered(reply)); });
}

void FreedesktopNotificationCenter::add(const UserNotificationRequest& request)
{
    const std::uint64_t generation = generation_[request.identifier] = ++nextGeneration_;
    whenServerKnown([this, request, generation] {
        // Buttons only for a server that shows them; the texts in any case.
        call(QStringLiteral("GetCapabilities"), {}, [this, request, generation](const QDBusMessage& reply) {
            if (!answered(reply) || generation_[request.identifier] != generation)
                return;
            notify(request, reply.arguments().value(0).toStringList().contains(QStringLiteral("actions")), generation);
        });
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
    // The one on screen under this identifier, ours or an earlier process's, is replaced: never two of a kind.
    const auto shown = idByIdentifier_.find(request.identifier);
    const uint replaces = shown != idByIdentifier_.end() ? shown->second : keptId(request.identifier).value_or(0);
    QVariantMap hints { { QStringLiteral("desktop-entry"), desktopEntry_ },
        { QStringLiteral("sound-name"), defaultSoundName } };
    // A critical notification stays until it is answered or taken away: the urgency (a byte on the bus) keeps
    // it on the servers that honour it, the expiry on those that expire one of the default expiry whatever
    // its urgency. The others go after the server's default time, and so does a critical one on a server
    // without buttons, which shows a never-expiring notification as a dialog that stays after the answer.
    if (request.critical)
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(criticalUrgency));
    const int expiry = request.critical && withActions ? neverExpires : serverDefaultExpiry;
    const QString body = withActions ? request.body : request.bodyWithoutButtons.value_or(request.body);
    call(QStringLiteral("Notify"),
        { applicationName_, replaces, desktopEntry_, request.title, body, actions, hints, expiry },
        [this, request, generation](const QDBusMessage& reply) {
            // An id from a server that has gone since means nothing now, to us or to its successor. (A server
            // started by this very call may answer before the bus says it owns the name.)
            if (!answered(reply) || (!serverOwner_.isEmpty() && reply.service() != serverOwner_))
                return;
            const std::uint32_t id = reply.arguments().value(0).toUInt();
            const Posted posted { request.identifier, request.category, request.tag };
            const auto current = idByIdentifier_.find(request.identifier);
            if (generation_[request.identifier] != generation) {
                // Removed or replaced while on its way: it must not stay on screen.
                if (current == idByIdentifier_.end() || current->second != id) {
                    close(id);
                    rememberGone(id, posted);
                }
                return;
            }
            if (current != idByIdentifier_.end() && current->second != id) {
                // A server that did not replace it in place may still show the one before.
                rememberGone(current->second, posted_[current->second]);
                posted_.erase(current->second);
            }
            idByIdentifier_[request.identifier] = id;
            posted_[id] = posted;
            std::erase_if(gone_, isGone(id));
            keep(request.identifier, id, reply.service());
        });
}

void FreedesktopNotificationCenter::remove(const QString& identifier)
{
    generation_[identifier] = ++nextGeneration_;
    if (const auto shown = idByIdentifier_.find(identifier); shown != idByIdentifier_.end()) {
        close(shown->second);
        retire(identifier);
        return;
    }
    // One an earlier process of ours left on screen (it crashed, or was replaced): closed where the same
    // server still shows it.
    whenServerKnown([this, identifier] {
        if (const std::optional<std::uint32_t> left = keptId(identifier))
            close(*left);
        forget(identifier);
    });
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

QString FreedesktopNotificationCenter::settingsKey(const QString& identifier)
{
    return QStringLiteral("postedNotifications/") + identifier;
}

void FreedesktopNotificationCenter::actionInvoked(uint id, const QString& actionKey)
{
    // The server announces every application's notifications to everyone: ours are the ids we keep, those
    // on screen and those that went but may still show.
    const Posted* ours = nullptr;
    if (const auto shown = posted_.find(id); shown != posted_.end())
        ours = &shown->second;
    else if (const auto gone = std::find_if(gone_.begin(), gone_.end(), isGone(id)); gone != gone_.end())
        ours = &gone->second;
    if (!ours || !onResponse_)
        return;
    const UserNotificationResponse response { ours->identifier, ours->category, actionKey, ours->tag };
    onResponse_(response);
}

void FreedesktopNotificationCenter::notificationClosed(uint id, uint)
{
    // Closed, the notification may still show (notification-daemon leaves it): its buttons still answer.
    const auto ours = posted_.find(id);
    if (ours != posted_.end())
        retire(ours->second.identifier);
}

void FreedesktopNotificationCenter::whenServerKnown(std::function<void()> then)
{
    if (serverKnown_)
        then();
    else
        untilServerKnown_.push_back(std::move(then));
}

void FreedesktopNotificationCenter::serverOwnerChanged(const QString& owner)
{
    const bool hadServer = !serverOwner_.isEmpty();
    serverOwner_ = owner;
    ownerChangedSinceAsked_ = true;
    gone_.clear();
    if (!hadServer)
        return;
    // The old server's notifications went with it, and a new one numbers its own from scratch.
    std::vector<QString> identifiers;
    for (const auto& [identifier, id] : idByIdentifier_)
        identifiers.push_back(identifier);
    for (const QString& identifier : identifiers)
        forget(identifier);
}

QString FreedesktopNotificationCenter::serverIdentity(const QString& owner) const
{
    if (busId_.isEmpty() || owner.isEmpty())
        return {};
    return busId_ + QLatin1Char(' ') + owner;
}

std::optional<std::uint32_t> FreedesktopNotificationCenter::keptId(const QString& identifier) const
{
    // "<id> <bus id> <unique name>"
    const QString kept = settings_.value(settingsKey(identifier)).toString();
    const qsizetype space = kept.indexOf(QLatin1Char(' '));
    bool number = false;
    const uint id = kept.left(space).toUInt(&number);
    const QString server = serverIdentity(serverOwner_);
    if (space < 0 || !number || id == 0 || server.isEmpty() || kept.mid(space + 1) != server)
        return std::nullopt;
    return id;
}

void FreedesktopNotificationCenter::keep(const QString& identifier, std::uint32_t id, const QString& owner)
{
    const QString server = serverIdentity(owner);
    if (!server.isEmpty())
        settings_.setValue(settingsKey(identifier), QString::number(id) + QLatin1Char(' ') + server);
}

void FreedesktopNotificationCenter::forget(const QString& identifier)
{
    if (const auto shown = idByIdentifier_.find(identifier); shown != idByIdentifier_.end()) {
        posted_.erase(shown->second);
        idByIdentifier_.erase(shown);
    }
    settings_.remove(settingsKey(identifier));
}

void FreedesktopNotificationCenter::retire(const QString& identifier)
{
    if (const auto shown = idByIdentifier_.find(identifier); shown != idByIdentifier_.end())
        rememberGone(shown->second, posted_[shown->second]);
    forget(identifier);
}

void FreedesktopNotificationCenter::rememberGone(std::uint32_t id, Posted posted)
{
    std::erase_if(gone_, isGone(id));
    gone_.emplace_front(id, std::move(posted));
    if (gone_.size() > goneKept)
        gone_.pop_back();
}

void FreedesktopNotificationCenter::call(
    const QString& method, const QVariantList& arguments, std::function<void(const QDBusMessage&)> then)
{
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    send(message, std::move(then));
}

void FreedesktopNotificationCenter::callBus(
    const QString& method, const QVariantList& arguments, std::function<void(const QDBusMessage&)> then)
{
    auto message = QDBusMessage::createMethodCall(busService, busPath, busService, method);
    message.setArguments(arguments);
    send(message, std::move(then));
}

void FreedesktopNotificationCenter::send(QDBusMessage message, std::function<void(const QDBusMessage&)> then)
{
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [then = std::move(then)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        then(w->reply());
    });
}
