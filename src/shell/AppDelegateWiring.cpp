// What the shell does when the model changes, when the model or the screen server announce an event,
// and when the user answers one of our notifications: the chat pill and the cards, the popover's page and
// visibility, the chat toast, and the notifications with the restart nudge.
#include "shell/AppDelegate.h"

#include "model/NotificationHub.h"
#include "model/SupportModel.h"
#include "model/TraceLog.h"
#include "model/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "shell/ChatToast.h"
#include "shell/FloatingPanels.h"
#include "shell/Popover.h"
#include "ui/screens/AccessRequestView.h"
#include "ui/screens/ScreenContext.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

const QString accessCategory = QStringLiteral("orvy.access");
const QString accessApprove = QStringLiteral("orvy.access.approve");
const QString accessDecline = QStringLiteral("orvy.access.decline");
const QString accessRequestIdentifier = QStringLiteral("orvy.access.request");
const QString restartCategory = QStringLiteral("orvy.restart");
const QString restartNowAction = QStringLiteral("orvy.restart.now");
const QString restartLaterAction = QStringLiteral("orvy.restart.later");

// The restart nudge's three dates: the last nudge, the last snooze and the last restart request.
const QString restartNudgedAtKey = QStringLiteral("restartNudgedAt");
const QStringList restartQuietKeys { restartNudgedAtKey, SupportModel::restartNudgeSnoozedAtKey,
    SupportModel::restartRequestedAtKey };
constexpr qint64 restartQuietSeconds = 22 * 60 * 60;

// A notification's object counts as true only when it is a boolean that is true.
bool isTrue(const QVariant& object)
{
    return object.metaType() == QMetaType::fromType<bool>() && object.toBool();
}

// Passes a value on only when it differs from the one passed before.
template <typename T> std::function<void(const T&)> droppingRepeats(std::function<void(const T&)> reaction)
{
    auto previous = std::make_shared<std::optional<T>>();
    return [previous, reaction = std::move(reaction)](const T& value) {
        if (*previous && **previous == value)
            return;
        *previous = value;
        reaction(value);
    };
}

struct ShowMeState {
    std::optional<ShowMeInfo> showme;
    std::optional<QString> dismissedToken;
    bool operator==(const ShowMeState&) const = default;
};

} // namespace

// --- launch steps ------------------------------------------------------------------------------------

void AppDelegate::observeSessionNotifications()
{
    observe(orvySessionEnded, [this](const QVariant&) {
        // While the ended banner shows, the pill stays: it is the banner.
        if (!model_.sessionEndedBy.get())
            services_.panels.chatPill().hide();
        relaunchIfUpgraded();
    });
    observe(orvyConnectedWhileAway, [this](const QVariant&) { postConnectedWhileAwayNotification(); });
    // The last viewer leaving is one of the moments the status is polled at once.
    observe(orvyViewerDisconnected, [this](const QVariant&) { ScreenContext::startTask([this] { model_.refresh(); }); });
}

void AppDelegate::setUpUserNotifications()
{
    UserNotificationCenter& center = services_.userNotifications;
    center.setOnResponse([this](const UserNotificationResponse& response) { userNotificationCenterDidReceive(response); });
    center.setCategories({
        { restartCategory,
            { { restartNowAction, QStringLiteral("Restart now") },
                { restartLaterAction, QStringLiteral("Remind me tomorrow") } } },
        { accessCategory,
            { { accessApprove, QStringLiteral("Allow") }, { accessDecline, QStringLiteral("Not now") } } },
    });
    // The answer only matters to the restart nudge, which asks again each time.
    center.requestAuthorization([](bool) { });
}

void AppDelegate::startRestartNudgeChecks()
{
    timers_.push_back(services_.scheduler.repeating(settings_.restartNudgePeriod, [this] { nudgeRestartIfDue(); }));
    after(settings_.restartNudgeFirstCheck, [this] { nudgeRestartIfDue(); });
}

void AppDelegate::observePopoverNotifications()
{
    observe(orvyHidePopover, [this](const QVariant&) {
        if (popover_->isShown())
            popover_->performClose();
    });
    // The model shows it for a failed restart or a ticket's screenshot, whatever the user is doing then.
    observe(orvyShowPopover, [this](const QVariant&) { showPopover(false, Popover::ShownBy::agent); });
    observe(orvyTechConnected, [this](const QVariant& object) {
        if (isTrue(object) && !model_.accessRequestPending.get())
            services_.panels.chatPill().show();
        else
            hidePillUnless(model_.techViewing.get());
    });
    observe(orvyAccessRequest, [this](const QVariant& object) {
        if (!isTrue(object))
            hidePillUnless(model_.techViewing.get() || model_.techConnected.get());
    });
}

void AppDelegate::subscribeAccessRequest()
{
    subscribe<bool>(model_.accessRequestPending, droppingRepeats<bool>([this](const bool& pending) {
        orvyDebugLog(QStringLiteral("sink accessRequestPending=%1 -> popover(transient)").arg(pending ? "true" : "false"));
        accessRequestPending_ = pending;
        if (pending) {
            ++accessRequestNumber_;
            accessRequestAnswered_ = false;
            model_.screen = Screen::accessRequest;
            popover_->setBehavior(Popover::Behavior::transient);
            showPopover(false, Popover::ShownBy::agent);
            // Posted only where the popover could not show the request.
            syncAccessNotification();
            return;
        }
        // Also at launch: a request left on screen by an earlier run goes.
        accessNotificationPosted_ = false;
        services_.userNotifications.remove(accessRequestIdentifier);
        if (model_.screen.get() == Screen::accessRequest) {
            model_.screen = Screen::home;
            if (popover_->isShown())
                popover_->performClose();
        }
    }));
    // A page the popover turns to while it is shown.
    subscribe<Screen>(model_.screen, [this](const Screen&) { syncAccessNotification(); });
}

void AppDelegate::syncAccessNotification()
{
    // A notification over the popover's own request covered its buttons (or, below a top panel, its header):
    // a click on a visible button landed on the notification. The model's flag is read too, as the shell's own
    // copy follows it a turn later.
    const bool popoverAsks = popover_->isShown() && model_.screen.get() == Screen::accessRequest;
    const bool wanted = accessRequestPending_ && model_.accessRequestPending.get() && !popoverAsks;
    if (wanted == accessNotificationPosted_)
        return;
    accessNotificationPosted_ = wanted;
    if (wanted)
        postAccessNotification();
    else
        services_.userNotifications.remove(accessRequestIdentifier);
}

void AppDelegate::subscribeCardsAndEndedBanner()
{
    // The note card reads the pending note from the model itself: any assignment of either field is enough.
    subscribeTogether<bool>([] { return true; }, [this](const bool&) { services_.panels.stickyNote().update(); },
        model_.session, model_.lastDismissedNote);
    subscribeTogether<ShowMeState>([this] { return ShowMeState { model_.showme.get(), model_.showmeDismissedToken.get() }; },
        droppingRepeats<ShowMeState>([this](const ShowMeState&) { services_.panels.showMe().update(); }),
        model_.showme, model_.showmeDismissedToken);
    subscribe<std::optional<QString>>(model_.sessionEndedBy,
        droppingRepeats<std::optional<QString>>([this](const std::optional<QString>& endedBy) {
            if (endedBy)
                services_.panels.chatPill().show();
            else
                hidePillUnless(model_.techViewing.get() || model_.techConnected.get());
        }));
}

void AppDelegate::observePillNotifications()
{
    // The pill lies where the toast does and holds its message: whatever shows the pill takes the toast away.
    services_.panels.chatPill().setOnShown([self = QPointer<AppDelegate>(this)] {
        if (self)
            self->removeChatToast();
    });
    observe(orvyChatIncoming, [this](const QVariant& object) {
        const QString text = object.metaType() == QMetaType::fromType<QString>() ? object.toString()
                                                                                 : QStringLiteral("New message");
        // The user sees the chat already in the popover or the pill (a toast would cover the pill's title).
        if (!popover_->isShown() && !model_.techViewing.get() && !services_.panels.chatPill().isShown())
            showChatToast(QStringLiteral("Your IT team: ") + text);
    });
    observe(orvyViewerConnected, [this](const QVariant& object) {
        if (!isTrue(object)) {
            hidePillUnless(model_.techConnected.get() || model_.accessRequestPending.get());
            return;
        }
        services_.panels.chatPill().show();
        // A viewer who stays sees the user's screen, not our popover over it.
        after(settings_.viewerConnectedPopoverClose, [this] {
            if (model_.techViewing.get() && popover_->isShown())
                popover_->performClose();
        });
    });
    observe(orvyEnsurePill, [this](const QVariant&) {
        if (model_.accessRequestPending.get())
            return;
        // Once the session winds down, the pill is for a viewer who is still there.
        if (!model_.sessionWoundDown.get() || model_.techViewing.get())
            services_.panels.chatPill().show();
    });
    observe(orvyHidePill, [this](const QVariant&) { services_.panels.chatPill().hide(); });
    // The ticket form's file dialog: the popover stays open while the user picks files.
    observe(orvyPinPopover, [this](const QVariant&) { popover_->setBehavior(Popover::Behavior::applicationDefined); });
    // The user closed the file dialog: back in the form they were filling in.
    observe(orvyUnpinPopover, [this](const QVariant&) {
        popover_->setBehavior(Popover::Behavior::transient);
        showPopover(false, Popover::ShownBy::user);
    });
}

void AppDelegate::hidePillUnless(bool keep)
{
    if (!keep)
        services_.panels.chatPill().hide();
}

void AppDelegate::after(std::chrono::milliseconds delay, std::function<void()> action)
{
    // Fired one-shots are dropped here, never from inside a timer's own action.
    std::erase_if(timers_, [](const std::unique_ptr<TimerHandle>& timer) { return !timer->isActive(); });
    timers_.push_back(services_.scheduler.singleShot(delay, std::move(action)));
}

// --- the chat toast ----------------------------------------------------------------------------------

void AppDelegate::showChatToast(const QString& text)
{
    removeChatToast();
    toastWindow_ = std::make_unique<ChatToast>(text);
    toastWindow_->place();
    toastWindow_->show();
    // Takes away whichever toast is on screen by then, so a replaced toast's timer shortens the new one.
    after(settings_.toastLifetime, [this] { removeChatToast(); });
}

void AppDelegate::removeChatToast()
{
    if (!toastWindow_)
        return;
    toastWindow_->hide();
    toastWindow_.reset();
}

// --- user notifications ------------------------------------------------------------------------------

void AppDelegate::postAccessNotification()
{
    // The technician waits for the answer: the request stays on screen until it is answered or it ends. A server
    // without buttons shows no Allow: the user answers where Orvy Help shows one, in the popover or the pill.
    services_.userNotifications.add({ accessRequestIdentifier, accessCategory, AccessRequestView::title(model_),
        QStringLiteral("They are asking to see your screen and help. Choose Allow to let them in."), true,
        QStringLiteral("They are asking to see your screen and help. Choose Allow in Orvy Help to let them in."),
        QString::number(accessRequestNumber_) });
}

void AppDelegate::postConnectedWhileAwayNotification()
{
    services_.userNotifications.add({ QStringLiteral("orvy.access.away"), std::nullopt,
        QStringLiteral("Your IT team connected to help"),
        QStringLiteral("Your computer had not been used for a few minutes, so they connected without asking. You can end "
                       "the session at any time from Orvy Help.") });
}

void AppDelegate::userNotificationCenterDidReceive(const UserNotificationResponse& response)
{
    const QString& action = response.actionIdentifier;
    if (response.category == accessCategory) {
        // Any notification of the waiting request answers it, also one it withdrew that the server still
        // shows; one of a request that has ended (answered, withdrawn, timed out) does nothing. The shell's copy
        // of the flag follows the model's a turn later: both must say the request waits.
        const bool waiting = accessRequestPending_ && model_.accessRequestPending.get() && !accessRequestAnswered_
            && response.tag == QString::number(accessRequestNumber_);
        if (!waiting) {
            orvyDebugLog(QStringLiteral("notification action %1 of an access request that has ended: ignored").arg(action));
            return;
        }
        if (action == accessApprove || action == accessDecline) {
            accessRequestAnswered_ = true;
            if (action == accessApprove)
                ScreenContext::startTask([this] { model_.approveAccess(); });
            else
                ScreenContext::startTask([this] { model_.denyAccess(); });
        } else {
            services_.panels.chatPill().show();
        }
    } else if (response.category == restartCategory) {
        if (action == restartLaterAction) {
            model_.snoozeRestart();
        } else if (action == restartNowAction) {
            model_.restartNow();
        } else {
            model_.openRestart();
            showPopover(false, Popover::ShownBy::user);
        }
    } else {
        // "Connected while you were away": the popover shows the session and its end button.
        showPopover(false, Popover::ShownBy::user);
    }
}

void AppDelegate::nudgeRestartIfDue()
{
    if (!model_.restartRecommended() || model_.screen.get() == Screen::live)
        return;
    const QDateTime now = services_.scheduler.now();
    const QDateTime local = now.toTimeZone(settings_.calendarZone);
    // Monday to Friday, 09:00 to 16:59.
    if (local.date().dayOfWeek() > Qt::Friday || local.time().hour() < 9 || local.time().hour() > 16)
        return;
    for (const QString& key : restartQuietKeys) {
        // A date in the future counts as recent too.
        if (const std::optional<QDateTime> at = services_.defaults.date(key); at && at->secsTo(now) < restartQuietSeconds)
            return;
    }
    QPointer<AppDelegate> self(this);
    services_.userNotifications.requestAuthorization([self](bool granted) {
        if (!granted || !self)
            return;
        const QString days = QString::number(qint64(self->model_.uptimeDays()));
        self->services_.userNotifications.add({ QStringLiteral("orvy.restart.nudge"), restartCategory,
            QStringLiteral("Your computer deserves a quick restart"),
            QStringLiteral("It has been running for ") + days
                + QStringLiteral(" days. A restart keeps it fast and secure and takes about a minute. ")
                + self->model_.restartNudgeAppsNote() });
        self->services_.defaults.setDate(restartNudgedAtKey, self->services_.scheduler.now());
    });
}
