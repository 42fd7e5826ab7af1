#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <set>

struct RestartResult {
    enum class Outcome {
        started,    // the system accepted the restart
        refused,    // the system's authorisation said no (or asked for an authorisation nobody gave)
        cancelled,  // the user said no in the session manager's own confirmation: no error
        failed,     // anything else: no bus, no login manager, an inhibitor, a time-out
    };
    Outcome outcome = Outcome::failed;
    QString message;  // the system's own words for a refusal, a cancel or a failure
};

// What a restart does with the programs that are open, so that the texts can say so.
enum class RestartManner {
    appsAskAndReopen,  // the session manager asks programs to save and restores them at the next login
    appsAsk,           // the session manager asks programs to save; they do not reopen
    appsClose,         // nothing asks: programs end with the session
};

// Restarts the computer.
class SystemRestarter {
public:
    virtual ~SystemRestarter() = default;
    // How restart() would go about it now.
    virtual RestartManner manner() const = 0;
    // Returns at once; done runs later on the calling thread's event loop.
    virtual void restart(std::function<void(const RestartResult&)> done) = 0;
};

// logind's Reboot on the system bus, allowed to ask the user for authorisation.
class LogindRestarter : public SystemRestarter {
public:
    // The time-out leaves room for the user to answer an authorisation prompt.
    explicit LogindRestarter(QDBusConnection bus = QDBusConnection::systemBus(),
                             std::chrono::milliseconds timeout = std::chrono::minutes(2));
    RestartManner manner() const override { return RestartManner::appsClose; }
    void restart(std::function<void(const RestartResult&)> done) override;

private:
    QDBusConnection bus_;
    std::chrono::milliseconds timeout_;
};

// The desktop's session manager where one runs on the session bus, so that programs may ask to save as
// when the user restarts from the desktop's own menu; logind elsewhere. Which one runs is learnt without
// blocking (an asynchronous look-up of the names' owners at construction, then their owner changes); until
// the answer comes, logind's way applies.
class DesktopRestarter : public QObject, public SystemRestarter {
public:
    // The time-out leaves room for the user to answer the session manager's save prompts or an
    // authorisation prompt.
    explicit DesktopRestarter(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                              QDBusConnection systemBus = QDBusConnection::systemBus(),
                              std::chrono::milliseconds timeout = std::chrono::minutes(15));
    RestartManner manner() const override;
    void restart(std::function<void(const RestartResult&)> done) override;
    // The bus name of the session manager a restart goes to; empty for logind.
    QString sessionManager() const;

private:
    void setOwned(const QString& name, bool owned);

    QDBusConnection sessionBus_;
    LogindRestarter logind_;
    std::chrono::milliseconds timeout_;
    std::set<QString> owned_;
};
