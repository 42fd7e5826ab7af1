#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include <optional>

// The desktop's wish for less motion. Read from the XDG desktop portal's settings
// ("org.gnome.desktop.interface" "enable-animations" false means reduce motion) without waiting
// for the answer, and followed when the desktop changes it; off until the desktop says otherwise
// and where it offers no such setting.
class DesktopMotion : public QObject {
    Q_OBJECT
public:
    static DesktopMotion& shared();

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);

    // Asks the portal on the session bus once and subscribes to its changes; nothing without a bus.
    // The application calls it once at launch.
    void watchPortal();

    // The reduce-motion wish in a portal settings value ("enable-animations", possibly wrapped in
    // variants); none when the value is not a flag.
    static std::optional<bool> reduceMotionFromPortalValue(const QVariant& value);

signals:
    void changed(bool reduceMotion);

private slots:
    void portalSettingChanged(const QDBusMessage& message);

private:
    using QObject::QObject;

    bool reduceMotion_ = false;
    bool watching_ = false;
};
