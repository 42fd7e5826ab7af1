#include "platform/PanelOpenedChannel.h"

#include <QDBusMessage>

DBusPanelOpenedChannel::DBusPanelOpenedChannel(QDBusConnection bus)
    : bus_(std::move(bus))
{
    // Any sender on the session: other applications announce their panels with the same signal.
    bus_.connect(QString(), path, interface, member, this, SLOT(received(QDBusMessage)));
}

void DBusPanelOpenedChannel::post(const QString& sender)
{
    auto signal = QDBusMessage::createSignal(path, interface, member);
    signal << sender;
    bus_.send(signal);
}

void DBusPanelOpenedChannel::setListener(Listener listener)
{
    listener_ = std::move(listener);
}

void DBusPanelOpenedChannel::received(const QDBusMessage& message)
{
    if (!listener_)
        return;
    const QVariantList arguments = message.arguments();
    std::optional<QString> sender;
    if (!arguments.isEmpty() && arguments.first().metaType() == QMetaType::fromType<QString>())
        sender = arguments.first().toString();
    listener_(sender);
}
