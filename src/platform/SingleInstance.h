#pragma once

#include "platform/ApplicationId.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

// One agent per user session: the running instance is told when the user starts the program again, and
// hands its place over to the instance that replaces it after an upgrade.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // Called on the main thread each time the program is started again.
    virtual void setOnReopen(std::function<void()> onReopen) = 0;
    // Gives the place up, calls `startSuccessor` and tells `done(true)` once the successor holds the place,
    // or `done(false)` after taking it back when the successor did not start or did not take it in time.
    // `done` is always called later, from the event loop.
    virtual void handOver(std::function<bool()> startSuccessor, std::function<void(bool started)> done) = 0;
};

// The well-known name on the session bus, with the method Reopen on the object of the same name. Without
// a session bus every start runs on its own and a successor counts as started once its process is.
class DBusSingleInstance final : public QObject, public SingleInstance {
    Q_OBJECT
public:
    static inline const QString name = applicationId;
    static inline const QString path = QStringLiteral("/com/corvane/orvysupport");
    static inline const QString interface = applicationId; // also the literal of the adaptor's class info

    enum class Claim { first, another, noBus };

    explicit DBusSingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds handOverBound = std::chrono::seconds(30));
    ~DBusSingleInstance() override;

    // Takes the name unless another instance holds it. Blocks briefly: called once at start, before
    // anything is shown.
    Claim claim();
    // From a second start: asks the instance holding the name to reopen (bounded wait for its answer).
    bool reopenRunningInstance();

    void setOnReopen(std::function<void()> onReopen) override;
    void handOver(std::function<bool()> startSuccessor, std::function<void(bool started)> done) override;

private:
    class ReopenService;
    void finishHandOver(bool started);

    QDBusConnection bus_;
    std::chrono::milliseconds handOverBound_;
    bool holdsName_ = false;
    std::unique_ptr<ReopenService> service_;
    std::function<void()> onReopen_;
    QDBusServiceWatcher* successorWatch_ = nullptr; // while a hand-over waits
    std::function<void(bool)> handOverDone_;
};
