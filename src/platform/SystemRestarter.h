#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <functional>

struct RestartResult {
    enum class Outcome {
        started,  // the system accepted the restart
        refused,  // the system's authorisation said no (or asked for an authorisation nobody gave)
        failed,   // anything else: no bus, no login manager, an inhibitor, a time-out
    };
    Outcome outcome = Outcome::failed;
    QString message;  // the system's own words for a refusal or a failure
};

// Restarts the computer.
class SystemRestarter {
public:
    virtual ~SystemRestarter() = default;
    // Returns at once; done runs later on the calling thread's event loop.
    virtual void restart(std::function<void(const RestartResult&)> done) = 0;
};

// logind's Reboot on the system bus, allowed to ask the user for authorisation.
class LogindRestarter : public SystemRestarter {
public:
    // The time-out leaves room for the user to answer an authorisation prompt.
    explicit LogindRestarter(QDBusConnection bus = QDBusConnection::systemBus(),
                             std::chrono::milliseconds timeout = std::chrono::minutes(2));
    void restart(std::function<void(const RestartResult&)> done) override;

private:
    QDBusConnection bus_;
    std::chrono::milliseconds timeout_;
};
