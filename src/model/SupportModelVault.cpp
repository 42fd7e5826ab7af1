// The vault card on the home page: shown when the backend asks for it, the password-vault application
// is installed and the user has not put it off.
#include "model/SupportModel.h"

namespace {

const QString vaultNudgeSnoozeUntilKey = QStringLiteral("vaultNudgeSnoozeUntil");

double secondsSince1970(const QDateTime& moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

const QStringList SupportModel::vaultBundleIDs
    = { QStringLiteral("industries.quorrel.devurezad"), QStringLiteral("com.corvane.devurezad") };

std::optional<QString> SupportModel::vaultAppURL() const
{
    for (const QString& id : vaultBundleIDs) {
        const QString entry = services_.applications.find(id + QStringLiteral(".desktop"));
        if (!entry.isEmpty())
            return entry;
    }
    return std::nullopt;
}

void SupportModel::refreshVaultNudge()
{
    const double snoozeUntil = services_.defaults.seconds(vaultNudgeSnoozeUntilKey).value_or(0);
    const bool visible = vaultNudgeServer && vaultAppURL()
        && secondsSince1970(services_.scheduler.now()) >= snoozeUntil;
    if (visible != vaultNudgeVisible)
        vaultNudgeVisible = visible;
}

void SupportModel::openVault()
{
    // Whether the application starts is not reported: the card is put off either way.
    if (const auto entry = vaultAppURL())
        services_.applications.open(*entry);
    snoozeVaultNudge();
}

void SupportModel::snoozeVaultNudge()
{
    const QDateTime until = tomorrowAtNine(services_.scheduler.now(), QTimeZone::systemTimeZone());
    services_.defaults.setSeconds(vaultNudgeSnoozeUntilKey, secondsSince1970(until));
    refreshVaultNudge();
}

QDateTime SupportModel::tomorrowAtNine(const QDateTime& now, const QTimeZone& zone)
{
    // The next calendar day, not now + 24 h: on the evening before a 23-hour day that would skip a day.
    const QDate tomorrow = now.toTimeZone(zone).date().addDays(1);
    const QDateTime nine(tomorrow, QTime(9, 0), zone);
    return nine.isValid() ? nine : now.addSecs(86400);
}
