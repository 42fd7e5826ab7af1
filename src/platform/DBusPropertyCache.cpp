/*
 * Mirrors one D-Bus interface's properties in a map: the constructor subscribes to
 * PropertiesChanged and to the service's registration, then starts a GetAll. Change signals merge
 * into the map at once, while a GetAll answer replaces it whole and marks it answered; both emit
 * changed().
 */
#include "platform/DBusPropertyCache.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

DBusPropertyCache::DBusPropertyCache(
    QDBusConnection bus, QString service, QString path, QString interface, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , service_(std::move(service))
    , path_(std::move(path))
    , interface_(std::move(interface))
{
    if (!bus_.isConnected())
        return;
    bus_.connect(service_, path_, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // A service restarted (or started on demand by someone else) may hold other values by now.
    watcher_ = new QDBusServiceWatcher(service_, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { readAll(); });
    readAll();
}

void DBusPropertyCache::readAll()
{
    // Only one GetAll is in flight at a time; a request while one is pending is dropped, not
    // queued.
    if (reading_)
        return;
    reading_ = true;
    auto call = QDBusMessage::createMethodCall(service_, path_, propertiesInterface, QStringLiteral("GetAll"));
    call.setArguments({ interface_ });
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        reading_ = false;
        const QDBusPendingReply<QVariantMap> reply = *finished;
        // A failed read keeps what was known: the defaults, or the last answer.
        if (reply.isError())
            return;
        // Replaces the map entirely, so a property the service no longer reports disappears, and
        // changes merged since the call went out give way to this answer.
        values_ = reply.value();
        answered_ = true;
        emit changed();
    });
}

void DBusPropertyCache::onPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != interface_)
        return;
    for (auto it = changed.begin(); it != changed.end(); ++it)
        values_.insert(it.key(), it.value());
    // A property announced without its value is read again.
    if (!invalidated.isEmpty())
        readAll();
    // Emitted even when only invalidated names came, before the fresh read answers.
    emit this->changed();
}
