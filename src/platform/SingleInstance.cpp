/*
 * Keeps one instance per session by owning a session-bus name, with a Reopen method on a fixed
 * path that a later start calls instead of running on its own. handOver() gives up the name,
 * watches for a successor to take it, and ends exactly once in finishHandOver(), which takes the
 * name back on failure.
 */
#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QTimer>

class DBusSingleInstance::ReopenService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.corvane.orvysupport")
public:
    explicit ReopenService(DBusSingleInstance& owner)
        : owner_(owner)
    {
    }

public slots:
    Q_SCRIPTABLE void Reopen()
    {
        if (owner_.onReopen_)
            owner_.onReopen_();
    }

private:
    DBusSingleInstance& owner_;
};

DBusSingleInstance::DBusSingleInstance(QDBusConnection bus, std::chrono::milliseconds handOverBound)
    : bus_(std::move(bus))
    , handOverBound_(handOverBound)
    , service_(std::make_unique<ReopenService>(*this))
{
}

DBusSingleInstance::~DBusSingleInstance()
{
    if (holdsName_)
        bus_.unregisterService(name);
    bus_.unregisterObject(path);
}

DBusSingleInstance::Claim DBusSingleInstance::claim()
{
    // Without a connection nothing is exported and holdsName_ stays false, so the destructor and
    // handOver() treat this process as holding no name.
    if (!bus_.isConnected())
        return Claim::noBus;
    // The object first, so a second start that sees the name can always reach Reopen.
    bus_.registerObject(path, service_.get(), QDBusConnection::ExportScriptableSlots);
    holdsName_ = bus_.registerService(name);
    if (holdsName_)
        return Claim::first;
    // Another process holds the name, so the object is withdrawn and this process exports nothing.
    bus_.unregisterObject(path);
    return Claim::another;
}

bool DBusSingleInstance::reopenRunningInstance()
{
    const auto call = QDBusMessage::createMethodCall(name, path, interface, QStringLiteral("Reopen"));
    // True only when a reply arrives within 5000 ms; an error reply or a timeout gives false.
    return bus_.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

void DBusSingleInstance::setOnReopen(std::function<void()> onReopen)
{
    onReopen_ = std::move(onReopen);
}

void DBusSingleInstance::handOver(std::function<bool()> startSuccessor, std::function<void(bool started)> done)
{
    handOverDone_ = std::move(done);
    if (!holdsName_) {
        // No bus to watch: a process that started is all there is to know.
        const bool started = startSuccessor();
        QMetaObject::invokeMethod(this, [this, started] { finishHandOver(started); }, Qt::QueuedConnection);
        return;
    }
    // The watcher exists before the name is released, so a successor that registers quickly is not
    // missed.
    successorWatch_ = new QDBusServiceWatcher(name, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(successorWatch_, &QDBusServiceWatcher::serviceRegistered, this, [this] { finishHandOver(true); });
    bus_.unregisterService(name);
    holdsName_ = false;
    if (!startSuccessor()) {
        QMetaObject::invokeMethod(this, [this] { finishHandOver(false); }, Qt::QueuedConnection);
        return;
    }
    // The timer's context is the watcher, so once finishHandOver() deletes it the pending timeout
    // never fires.
    QTimer::singleShot(handOverBound_, successorWatch_, [this] { finishHandOver(false); });
}

void DBusSingleInstance::finishHandOver(bool started)
{
    // Whichever comes first (registration, timeout or failed start) ends the hand-over; later
    // calls find no callback and return.
    if (!handOverDone_)
        return;
    if (successorWatch_) {
        // Possibly inside the watcher's own signal.
        successorWatch_->deleteLater();
        successorWatch_ = nullptr;
    }
    if (!started && bus_.isConnected())
        holdsName_ = bus_.registerService(name);
    // The callback is cleared before it runs, so done may start another hand-over.
    std::exchange(handOverDone_, {})(started);
}

#include "SingleInstance.moc"
