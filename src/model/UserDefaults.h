#pragma once

// The user's own small settings (snooze times, the date of the last restart request), kept between runs.
// Dates have one encoding here, so the model and the shell read each other's keys.

#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

class UserDefaults : public SettingsStore {
public:
    // Seconds since 1970 as a 64-bit float; none when absent or not a number.
    std::optional<double> seconds(const QString& key) const;
    void setSeconds(const QString& key, double secondsSince1970);
    // A moment, stored as ISO-8601 text in UTC with milliseconds ("2026-03-02T10:00:00.000Z");
    // none when absent or unreadable.
    std::optional<QDateTime> date(const QString& key) const;
    void setDate(const QString& key, const QDateTime& moment);
};

// The INI file of organisation "corvane", application "orvysupport" in the user's configuration
// folder, or the given file. Every write reaches the file at once, so a crash loses nothing.
class SettingsUserDefaults final : public UserDefaults {
public:
    SettingsUserDefaults();
    explicit SettingsUserDefaults(const QString& iniPath);
    ~SettingsUserDefaults() override;

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    std::unique_ptr<QSettings> settings_;
};
