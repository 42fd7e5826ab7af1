#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

// Tells when the computer has woken from sleep.
class WakeSignal {
public:
    virtual ~WakeSignal() = default;
    virtual void setOnWake(std::function<void()> onWake) = 0;
};

// logind's PrepareForSleep(false) on the system bus, sent by the login manager only. Without a system bus
// nothing is ever told.
class LogindWakeSignal final : public QObject, public WakeSignal {
    Q_OBJECT
public:
    explicit LogindWakeSignal(QDBusConnection bus = QDBusConnection::systemBus());
    void setOnWake(std::function<void()> onWake) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    std::function<void()> onWake_;
};
