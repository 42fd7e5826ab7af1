/*
 * Holds one reduce-motion flag for the whole process and keeps it in step with the XDG desktop
 * portal's animation setting. watchPortal subscribes to the Settings interface's SettingChanged
 * signal and sends one asynchronous Read. The Read answer and each matching change both go through
 * reduceMotionFromPortalValue, which inverts the enable-animations flag, and then through
 * setReduceMotion, which emits changed only when the value really differs. A portal error or a
 * value that is not a flag leaves the current state as it is.
 */
#include "ui/design/DesktopMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

} // namespace

DesktopMotion& DesktopMotion::shared()
{
    // Built on the first call and kept for the life of the process, with no parent.
    static DesktopMotion motion;
    return motion;
}

void DesktopMotion::setReduceMotion(bool on)
{
    // An equal value emits nothing, so listeners react only to a real change.
    if (on == reduceMotion_)
        return;
    reduceMotion_ = on;
    emit changed(on);
}

std::optional<bool> DesktopMotion::reduceMotionFromPortalValue(const QVariant& value)
{
    QVariant inner = value;
    // Read answers a variant holding the setting's variant; take off every wrapping.
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    // A payload that is not a bool yields none after unwrapping, and callers then keep the current
    // flag.
    if (inner.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    // The portal key says whether animations are on, so the wish is its inverse: false becomes
    // true.
    return !inner.toBool();
}

void DesktopMotion::watchPortal()
{
    // Without a session bus address there is no desktop to ask (and no bus should be started for it).
    if (watching_ || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Set only after the bus check, so a failed attempt can be repeated, while a second successful
    // call neither subscribes again nor sends another Read.
    watching_ = true;
    // The whole message: a slot taking the three arguments does not match a QDBusVariant argument.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kGroup << kKey;
    // The watcher is parented to this object and deletes itself once the answer has been handled.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error reply, such as a portal without this setting, changes nothing.
        if (!reply.isError()) {
            if (const auto wish = reduceMotionFromPortalValue(QVariant::fromValue(reply.value())))
                setReduceMotion(*wish);
        }
        call->deleteLater();
    });
}

void DesktopMotion::portalSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal carries the namespace, the key and the value; any other group, key or argument
    // count is ignored.
    if (arguments.size() != 3 || arguments[0].toString() != kGroup || arguments[1].toString() != kKey)
        return;
    if (const auto wish = reduceMotionFromPortalValue(arguments[2]))
        setReduceMotion(*wish);
}
