#pragma once

#include "model/UserDefaults.h"

#include <QMap>

// Defaults held in memory; the test reads and seeds `stored` directly.
class FakeUserDefaults final : public UserDefaults {
public:
    QVariant value(const QString& key) const override { return stored.value(key); }
    void setValue(const QString& key, const QVariant& value) override { stored.insert(key, value); }

    QMap<QString, QVariant> stored;
};
