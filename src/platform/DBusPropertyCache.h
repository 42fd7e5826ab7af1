#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusServiceWatcher;

// The properties of one interface of a D-Bus object, read without ever blocking: one asynchronous GetAll,
// then kept current from the object's PropertiesChanged signal (and read again when the service comes
// back). Until the first answer, and without a bus or a service, every property reads as absent.
class DBusPropertyCache : public QObject {
    Q_OBJECT
public:
    DBusPropertyCache(QDBusConnection bus, QString service, QString path, QString interface, QObject* parent = nullptr);

    // The last known value; invalid when the service has not told it (yet).
    QVariant value(const QString& name) const { return values_.value(name); }
    bool answered() const { return answered_; }

signals:
    // A GetAll answer or a change signal has come in.
    void changed();

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void readAll();

    QDBusConnection bus_;
    QString service_;
    QString path_;
    QString interface_;
    QVariantMap values_;
    bool answered_ = false;
    bool reading_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
};
