/*
 * Encodes seconds and moments as text on top of the store's plain value and setValue, and backs
 * that store with a QSettings INI file that is synced after each write or removal. seconds() and
 * date() give none for an absent key or for text that does not parse, so a damaged entry reads as
 * unset.
 */
#include "model/UserDefaults.h"

#include <QSettings>

std::optional<double> UserDefaults::seconds(const QString& key) const
{
    const QVariant stored = value(key);
    bool ok = false;
    // Read through text because setSeconds stores a string; an empty or non-numeric value leaves
    // ok false.
    const double number = stored.toString().toDouble(&ok);
    if (!stored.isValid() || !ok)
        return std::nullopt;
    return number;
}

void UserDefaults::setSeconds(const QString& key, double secondsSince1970)
{
    // Text with every digit kept: the INI file reads it back as the same number.
    setValue(key, QString::number(secondsSince1970, 'g', 17));
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

void UserDefaults::setDate(const QString& key, const QDateTime& moment)
{
    // Turned into UTC first, so the text ends in Z and date() gives back the same moment whatever
    // zone the caller used.
    setValue(key, moment.toUTC().toString(Qt::ISODateWithMs));
}

SettingsUserDefaults::SettingsUserDefaults()
    : settings_(std::make_unique<QSettings>(
          QSettings::IniFormat, QSettings::UserScope, QStringLiteral("corvane"), QStringLiteral("orvysupport")))
{
}

SettingsUserDefaults::SettingsUserDefaults(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsUserDefaults::~SettingsUserDefaults() = default;

QVariant SettingsUserDefaults::value(const QString& key) const
{
    return settings_->value(key);
}

void SettingsUserDefaults::setValue(const QString& key, const QVariant& value)
{
    settings_->setValue(key, value);
    settings_->sync();
}

void SettingsUserDefaults::remove(const QString& key)
{
    settings_->remove(key);
    settings_->sync();
}
