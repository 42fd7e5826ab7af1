// Restarting the computer from the restart page or the restart notification, and putting it off. Both
// leave a date in the user defaults that the shell's restart nudge reads.
#include "model/SupportModel.h"
#include "model/TraceLog.h"

namespace {

QString restartErrorText(const RestartResult& result)
{
    // polkit said no to logind's Reboot (or asked for an approval nobody gave): someone allowed to can say yes.
    if (result.outcome == RestartResult::Outcome::refused)
        return QStringLiteral("The system blocked the request: restarting this computer needs an administrator's "
                              "approval. Try again and approve it when asked, or ask your IT team.");
    const QString detail = result.message.isEmpty() ? QStringLiteral("error 0") : result.message;
    return QStringLiteral("Could not start the restart (") + detail
        + QStringLiteral("). You can restart from the system menu instead.");
}

} // namespace

void SupportModel::openRestart()
{
    restartError = std::nullopt;
    screen = Screen::restart;
}

void SupportModel::restartNow()
{
    restartError = std::nullopt;
    restarting = true;
    hub_.post(orvyHidePopover);
    std::weak_ptr<bool> alive = alive_;
    services_.restarter.restart([this, alive](const RestartResult& result) {
        if (alive.expired())
            return;
        restarting = false;
        if (result.outcome == RestartResult::Outcome::started) {
            // The popover stays hidden: the computer is going down.
            services_.defaults.setDate(restartRequestedAtKey, services_.scheduler.now());
            return;
        }
        if (result.outcome == RestartResult::Outcome::cancelled) {
            // The user said no in the desktop's own confirmation: no error, and the nudge keeps its schedule
            // (nothing was requested, so nothing is recorded).
            orvyDebugLog(QStringLiteral("restart cancelled by the user in the session manager's confirmation (%1)")
                             .arg(result.message));
            return;
        }
        restartError = restartErrorText(result);
        hub_.post(orvyShowPopover);
    });
}

void SupportModel::snoozeRestart()
{
    services_.defaults.setDate(restartNudgeSnoozedAtKey, services_.scheduler.now());
    screen = Screen::home;
}

QString SupportModel::restartAppsNote() const
{
    switch (services_.restarter.manner()) {
    case RestartManner::appsAskAndReopen:
        return QStringLiteral("Your apps will ask you to save anything unsaved first, and reopen where you left off.");
    case RestartManner::appsAsk:
        return QStringLiteral("Your apps will ask you to save anything unsaved first.");
    case RestartManner::appsClose:
        break;
    }
    return QStringLiteral("Save your work first: your apps will close without asking.");
}

QString SupportModel::restartNudgeAppsNote() const
{
    if (services_.restarter.manner() == RestartManner::appsClose)
        return QStringLiteral("Save your work first.");
    return QStringLiteral("Your apps will ask you to save first.");
}
