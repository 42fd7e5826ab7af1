// The values the screens, the chat pill and the shell show in words, derived on every read.
#include "model/SafeNumbers.h"
#include "model/SupportModel.h"

namespace {

// Fallback name used when neither the session nor the chat gives one. The ended title also uses it
// when no leaving engineer was recorded.
const QString yourITTeam = QStringLiteral("Your IT team");

QString number(std::int64_t n)
{
    return QString::number(n);
}

// "A", "A & B", or "A, B & 3 more" (the last part's wording varies by caller).
QString namesPart(const std::vector<QString>& names, const QString& moreWord)
{
    // Callers pass only a non-empty list. With five names and the word " more", this builds "A, B
    // & 3 more", because the count is size minus the two names shown.
    if (names.size() == 1)
        return names[0];
    if (names.size() == 2)
        return names[0] + QStringLiteral(" & ") + names[1];
    return names[0] + QStringLiteral(", ") + names[1] + QStringLiteral(" & ") + number(std::int64_t(names.size()) - 2)
        + moreWord;
}

} // namespace

// A note is offered only if it has text that differs from the last dismissed one. So a dismissed
// note shows again only once the backend sends different text.
std::optional<NoteInfo> SupportModel::pendingNote() const
{
    const auto& current = session.get();
    if (!current || !current->note || current->note->text.isEmpty() || current->note->text == lastDismissedNote.get())
        return std::nullopt;
    return current->note;
}

// Sources in order: the session's non-empty engineer name, then the sender of the newest chat
// message not written by this user, then "Your IT team". A chat sender can still be empty, which
// callers check for.
QString SupportModel::engineerName() const
{
    const auto& current = session.get();
    if (current && current->engineer_name && !current->engineer_name->isEmpty())
        return *current->engineer_name;
    const auto& messages = chat.get();
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (!message->mine)
            return message->sender;
    }
    return yourITTeam;
}

// The session's list wins when it is non-empty. Otherwise one entry is made from engineerName,
// taking the avatar flag from the session if there is one. An empty name gives an empty list.
std::vector<EngineerInfo> SupportModel::engineersList() const
{
    const auto& current = session.get();
    if (current && current->engineers && !current->engineers->empty())
        return *current->engineers;
    const QString name = engineerName();
    if (name.isEmpty())
        return {};
    return { EngineerInfo { name, current ? current->engineer_has_avatar : std::nullopt } };
}

// Example: Ann, Bo, Cy and Di give "Ann, Bo & 2 more are viewing your screen". One name gives "Ann
// is viewing your screen".
QString SupportModel::viewingText() const
{
    std::vector<QString> names;
    for (const auto& engineer : engineersList())
        names.push_back(engineer.name);
    if (names.empty())
        return {};
    const QString verb = names.size() == 1 ? QStringLiteral("is") : QStringLiteral("are");
    return namesPart(names, QStringLiteral(" more")) + QStringLiteral(" ") + verb
        + QStringLiteral(" viewing your screen");
}

// Seconds left are the session's expiry epoch minus the current time in seconds. Example: an
// expiry of 1000.0 at a time of 940.5 leaves 59.5. With no session, no expiry, or under one second
// left, the result is 0, which applyStatus treats as not live.
std::int64_t SupportModel::secondsRemaining() const
{
    const auto& current = session.get();
    if (!current || !current->expires_epoch)
        return 0;
    const double left = *current->expires_epoch - double(now.get().toMSecsSinceEpoch()) / 1000.0;
    // "Below 1" also catches NaN and minus infinity.
    if (!(left >= 1))
        return 0;
    return truncateToInt64(left);
}

bool SupportModel::controlGranted() const
{
    const auto& current = session.get();
    // A missing controlling flag counts as not granted.
    return current && current->controlling.value_or(false);
}

// Engineers without a name are dropped. If none are named, this falls back to engineerName.
QString SupportModel::connectedText() const
{
    std::vector<QString> names;
    for (const auto& engineer : engineersList()) {
        if (!engineer.name.isEmpty())
            names.push_back(engineer.name);
    }
    if (names.empty())
        return engineerName() + QStringLiteral(" is connected");
    if (names.size() == 1)
        return names[0] + QStringLiteral(" is connected");
    // Only the count beyond the first two is worded here. Three names give "A, B & 1 other are
    // connected", and four give "A, B & 2 others".
    const QString others = names.size() == 3 ? QStringLiteral(" other") : QStringLiteral(" others");
    return namesPart(names, others) + QStringLiteral(" are connected");
}

// Checks run in priority order. The ended banner beats everything, and an active viewer beats a
// wound-down session. A wound-down or unconnected technician is idle. A connected technician who
// already attached this session is disconnected; otherwise the phase is waiting.
SupportModel::ConnPhase SupportModel::connPhase() const
{
    if (sessionEndedBy.get())
        return ConnPhase::ended;
    if (techViewing)
        return controlGranted() ? ConnPhase::controlling : ConnPhase::viewing;
    if (sessionWoundDown)
        return ConnPhase::idle;
    if (!techConnected)
        return ConnPhase::idle;
    if (hasAttachedThisSession)
        return ConnPhase::disconnected;
    return ConnPhase::waiting;
}

QString SupportModel::connTitle() const
{
    switch (connPhase()) {
    case ConnPhase::idle:
        return QStringLiteral("Support session");
    case ConnPhase::waiting:
        return QStringLiteral("Waiting for ") + engineerName() + QStringLiteral("...");
    case ConnPhase::viewing:
    case ConnPhase::controlling:
        return connectedText();
    case ConnPhase::disconnected:
        return engineerName() + QStringLiteral(" disconnected");
    case ConnPhase::ended:
        return sessionEndedBy.get().value_or(yourITTeam) + QStringLiteral(" has left the session");
    }
    // Reached only for a value outside the listed phases.
    return {};
}

QString SupportModel::connSubtitle() const
{
    switch (connPhase()) {
    case ConnPhase::idle:
        return engineerName();
    case ConnPhase::waiting:
        return QStringLiteral("You're all set, they'll join in a moment");
    case ConnPhase::viewing:
    case ConnPhase::controlling:
        return {};
    case ConnPhase::disconnected:
        return QStringLiteral("Waiting for them to reconnect...");
    case ConnPhase::ended:
        return QStringLiteral("You're back in control");
    }
    return {};
}

bool SupportModel::showSessionTimer() const
{
    const ConnPhase phase = connPhase();
    // The countdown shows only while a technician is viewing or controlling.
    return phase == ConnPhase::viewing || phase == ConnPhase::controlling;
}

QString SupportModel::pillButtonLabel() const
{
    switch (connPhase()) {
    case ConnPhase::waiting:
        return QStringLiteral("Cancel");
    case ConnPhase::ended:
        return QStringLiteral("Close");
    default:
        // Idle, viewing, controlling and disconnected all end the session.
        return QStringLiteral("End");
    }
}

// Minutes are not wrapped into hours. For example, 125 seconds gives "02:05" and 6000 seconds
// gives "100:00". With no session, this shows "00:00".
QString SupportModel::countdownText() const
{
    const std::int64_t seconds = secondsRemaining();
    return QString::asprintf(
        "%02lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

std::optional<Ticket> SupportModel::selectedTicket() const
{
    // Returns nothing when no ticket is selected, or when the selected id is not in the current
    // list.
    if (!selectedTicketId.get())
        return std::nullopt;
    for (const auto& ticket : tickets.get()) {
        if (ticket.id == *selectedTicketId.get())
            return ticket;
    }
    return std::nullopt;
}

QString SupportModel::computerName() const
{
    // Prefers the system's host name, then the configured computer name, then a fixed label.
    const QString hostName = services_.system.localizedHostName();
    if (!hostName.isEmpty())
        return hostName;
    if (config.get() && config.get()->computer_name)
        return *config.get()->computer_name;
    return QStringLiteral("This computer");
}

QString SupportModel::osVersion() const
{
    const OsVersion version = services_.system.osVersion();
    QString text = QString::number(version.major) + QLatin1Char('.') + QString::number(version.minor);
    // A zero patch is left out, so 14.2.0 shows as "14.2" and 14.2.1 as "14.2.1".
    if (version.patch >= 1)
        text += QLatin1Char('.') + QString::number(version.patch);
    return text;
}

QString SupportModel::osName() const
{
    return services_.system.osName();
}

double SupportModel::uptimeDays() const
{
    // 86400 seconds make a day, so the result keeps fractional days, for example 1.5 for 129600
    // seconds.
    return services_.system.uptimeSeconds() / 86400.0;
}

QString SupportModel::uptimeText() const
{
    const std::int64_t u = truncateToInt64(services_.system.uptimeSeconds());
    const std::int64_t days = u / 86400;
    const std::int64_t hours = (u % 86400) / 3600;
    const std::int64_t minutes = (u % 3600) / 60;
    // Example: 5400 seconds gives "1 h 30 min". From one day up, minutes are dropped: 200000
    // seconds is 2 days plus 27200 seconds, which gives "2 days 7 h".
    if (days == 0)
        return number(hours) + QStringLiteral(" h ") + number(minutes) + QStringLiteral(" min");
    return number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days")) + QStringLiteral(" ")
        + number(hours) + QStringLiteral(" h");
}

bool SupportModel::restartRecommended() const
{
    // This compares fractional days, so 6.9 days does not reach a threshold of 7.
    return uptimeDays() >= uptimeWarnDays;
}

std::optional<VolumeCapacity> SupportModel::storage() const
{
    return services_.system.rootVolume();
}

double SupportModel::storageUsedFraction() const
{
    const auto volume = storage();
    // With no volume or a total that is not positive, this returns 0 and avoids dividing by zero.
    // Example: 25 free of 100 bytes gives 0.75 used.
    if (!volume || volume->totalBytes <= 0)
        return 0;
    return 1.0 - double(volume->freeBytes) / double(volume->totalBytes);
}

QString SupportModel::lastCheckinText() const
{
    const auto& current = device.get();
    if (!current || !current->last_checkin_epoch)
        return QStringLiteral("Not yet reported");
    // Elapsed time is now minus the last check-in, in seconds. A check-in dated in the future
    // gives a negative value and falls under "just now".
    const double elapsed = double(now.get().toMSecsSinceEpoch()) / 1000.0 - *current->last_checkin_epoch;
    if (elapsed < 90)
        return QStringLiteral("Checked in just now");
    // Parts are truncated: 150 s gives "2 min ago", 7300 s gives "2 h ago" and 90000 s gives "1 d
    // ago".
    if (elapsed < 3600)
        return QStringLiteral("Checked in ") + number(truncateToInt64(elapsed / 60)) + QStringLiteral(" min ago");
    if (elapsed < 86400)
        return QStringLiteral("Checked in ") + number(truncateToInt64(elapsed / 3600)) + QStringLiteral(" h ago");
    return QStringLiteral("Checked in ") + number(truncateToInt64(elapsed / 86400)) + QStringLiteral(" d ago");
}

bool SupportModel::protectOK() const
{
    const auto& current = device.get();
    // A missing protect_ok value counts as not protected.
    return current && current->protect_ok.value_or(false);
}

QString SupportModel::userFullName() const
{
    return services_.system.userFullName();
}
