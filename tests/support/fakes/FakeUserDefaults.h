#pragma once

#include "model/UserDefaults.h"

#include <QMap>

// Defaults held in memory; the test reads and seeds `stored` directly.
class FakeUserDefaults final : public UserDefaults {
public:
    QVariant value(const QString& key) const override { return stored.value(key); }
    void setValue(const QString& key, const QVariant& value) override { stored.insert(key, value); }
    void remove(const QString& key) override { stored.remove(key); }

    QMap<QString, QVariant> stored;
};
