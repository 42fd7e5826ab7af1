#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

// The in-process notifications of the agent. The model owns the one hub; the shell listens to it.
// Listeners are always called on the hub's (main) thread: a post from another thread is queued there.
inline const QString orvySessionEnded = QStringLiteral("com.corvane.orvysupport.sessionEnded");
inline const QString orvyConnectedWhileAway = QStringLiteral("com.corvane.orvysupport.connectedWhileAway");
inline const QString orvyViewerDisconnected = QStringLiteral("com.corvane.orvysupport.viewerDisconnected");
inline const QString orvyHidePopover = QStringLiteral("com.corvane.orvysupport.hidePopover");
inline const QString orvyShowPopover = QStringLiteral("com.corvane.orvysupport.showPopover");
inline const QString orvyTechConnected = QStringLiteral("com.corvane.orvysupport.techConnected"); // bool
inline const QString orvyAccessRequest = QStringLiteral("com.corvane.orvysupport.accessRequest"); // bool
inline const QString orvyViewerConnected = QStringLiteral("com.corvane.orvysupport.viewerConnected"); // bool
inline const QString orvyEnsurePill = QStringLiteral("com.corvane.orvysupport.ensurePill"); // true
inline const QString orvyHidePill = QStringLiteral("com.corvane.orvysupport.hidePill");
inline const QString orvyChatIncoming = QStringLiteral("com.corvane.orvysupport.chatIncoming"); // message body
inline const QString orvyPinPopover = QStringLiteral("com.corvane.orvysupport.pinPopover");
inline const QString orvyUnpinPopover = QStringLiteral("com.corvane.orvysupport.unpinPopover");

class NotificationHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // An invalid QVariant stands for "no object".
    void post(const QString& name, const QVariant& object = QVariant())
    {
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(
                this, [this, name, object] { emit posted(name, object); }, Qt::QueuedConnection);
            return;
        }
        emit posted(name, object);
    }

signals:
    void posted(const QString& name, const QVariant& object);
};
