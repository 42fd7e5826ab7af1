#pragma once

#include <QString>
#include <QVariant>

// The user's own small settings, a value per key, kept between runs of the agent.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // Afterwards the key is absent.
    virtual void remove(const QString& key) = 0;
};
