#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// "A panel of mine just opened" between the applications of the user's session, so only one popover
// or panel stays open at a time. The signal carries the sender's identifier; a sender may leave it out.
class PanelOpenedChannel {
public:
    using Listener = std::function<void(const std::optional<QString>& sender)>;

    virtual ~PanelOpenedChannel() = default;
    virtual void post(const QString& sender) = 0;
    // Every post on the session, ours included.
    virtual void setListener(Listener listener) = 0;
};

// The D-Bus signal com.corvane.orvy.panelOpened on the session bus, from object /com/corvane/orvy. Its
// first argument is the sender's identifier when it is a string; any other or no argument means none.
class DBusPanelOpenedChannel final : public QObject, public PanelOpenedChannel {
    Q_OBJECT
public:
    static inline const QString path = QStringLiteral("/com/corvane/orvy");
    static inline const QString interface = QStringLiteral("com.corvane.orvy");
    static inline const QString member = QStringLiteral("panelOpened");

    explicit DBusPanelOpenedChannel(QDBusConnection bus = QDBusConnection::sessionBus());

    void post(const QString& sender) override;
    void setListener(Listener listener) override;

private slots:
    void received(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    Listener listener_;
};
