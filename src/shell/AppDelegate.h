#pragma once

#include "model/Observable.h"
#include "platform/ApplicationId.h"
#include "platform/Scheduler.h"
#include "platform/ScreenPresses.h"
#include "platform/StatusItem.h"
#include "shell/Popover.h"
#include "shell/ask/ScreenShareAsk.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChatToast;
class FloatingPanels;
class LoginItem;
class PanelOpenedChannel;
class ProcessLauncher;
class RootView;
class SingleInstance;
class SupportModel;
class UrlOpener;
class UserDefaults;
class UserNotificationCenter;
class WakeSignal;
struct MenuIconImage;
struct UserNotificationResponse;

// What the shell talks to besides the model. All of it outlives the delegate.
struct ShellServices {
    Scheduler& scheduler;
    StatusItem& statusItem;          // the tray icon; shown at launch
    PanelOpenedChannel& panelOpened; // "a panel opened" across the user's session
    SingleInstance& instance;        // reopen requests, and the hand-over to an upgraded instance
    LoginItem& loginItem;            // the autostart entry
    WakeSignal& wake;
    ProcessLauncher& processes;      // starts the upgraded instance
    UrlOpener& links;                // links of the popover's pages
    FloatingPanels& panels;          // the chat pill, the note card and the show-me card
    UserNotificationCenter& userNotifications;
    UserDefaults& defaults;          // the restart nudge's dates, shared with the model
    // What the screen-recording permission ask talks to; without it the shell runs no ask.
    std::optional<ScreenShareAskServices> screenShareAsk {};
    // Presses anywhere on the screen, which close a transient popover (the display's, when made after the
    // application object).
    ScreenPresses& presses = ScreenPresses::ofDisplay();
};

struct ShellSettings {
    // The identifier this application posts with "a panel opened" (also its D-Bus name and desktop entry).
    QString bundleIdentifier = applicationId;
    // The installed program, started again after an upgrade.
    QString executablePath {};
    // The installed VERSION file: read once at construction as the running version, and by every check.
    QString installedVersionPath {};
    std::chrono::milliseconds upgradeCheckPeriod = std::chrono::seconds(60);
    // A reopen this soon after launch is the launch itself (the desktop starting us twice) and is ignored.
    std::chrono::milliseconds reopenGrace = std::chrono::seconds(8);
    // From the upgraded instance's start to this one's end.
    std::chrono::milliseconds terminateDelay = std::chrono::seconds(1);
    // systemd's user unit runs this process: the upgrade relaunch then ends it with relaunchExitStatus, and
    // the unit starts the installed program, which stays under the unit's supervision.
    bool runByUserUnit = false;
    // Ends the process's event loop with this exit status.
    std::function<void(int status)> terminate {};
    // The restart nudge: a first check soon after launch, then one every half hour, in this calendar.
    std::chrono::milliseconds restartNudgeFirstCheck = std::chrono::seconds(120);
    std::chrono::milliseconds restartNudgePeriod = std::chrono::seconds(1800);
    QTimeZone calendarZone = QTimeZone::systemTimeZone();
    // A viewer that stays connected this long closes the popover, so the user's screen is clear.
    std::chrono::milliseconds viewerConnectedPopoverClose = std::chrono::seconds(5);
    std::chrono::milliseconds toastLifetime = std::chrono::seconds(7);
};

// The user instance's desktop shell: the status item, the popover with the root screen, and everything
// the shell reacts to. One exists per process, created before the event loop and kept until it ends.
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Asks whoever started the process for a fresh one (the user unit restarts on it).
    static constexpr int relaunchExitStatus = 75;

    AppDelegate(SupportModel& model, ShellServices services, ShellSettings settings);
    ~AppDelegate() override;

    // Installs the whole shell, in this order. Called once, when the application object exists.
    void applicationDidFinishLaunching();

    // The status item's click: closes a shown popover, else opens it as transient and polls.
    void togglePopover();
    // Opens the popover beside the status item, or where the last click on it was when the tray does not
    // say where the icon is, away from the panel that click was on, or at the top-right corner of the
    // primary screen without either or without a tray, after reloading the configuration and starting a
    // poll when `refresh`. Only a popover the user asked for takes the keyboard.
    void showPopover(bool refresh, Popover::ShownBy by);
    // The user started the program again. Always answers false.
    bool applicationShouldHandleReopen();
    // Replaces this instance with the installed one when the installed version differs from ours;
    // never while the live page shows. Under the user unit the unit starts the installed one.
    void relaunchIfUpgraded();
    void refreshOnWake();

    // The user notifications: a technician asks to connect, connected while the user was away, restart.
    void postAccessNotification();
    void postConnectedWhileAwayNotification();
    // The user acted on one of our notifications. A button of a request's notification answers the request
    // while it waits, whichever of its notifications the user pressed; one of a request that has ended
    // does nothing.
    void userNotificationCenterDidReceive(const UserNotificationResponse& response);
    // Posts the restart notification when the computer has run too long, on a working day's working
    // hours, and nothing about a restart happened in the last 22 hours.
    void nudgeRestartIfDue();
    // Replaces any toast on screen by one with `text`; each toast is taken away after its lifetime,
    // with whichever toast is on screen then.
    void showChatToast(const QString& text);
    ChatToast* toastWindow() const { return toastWindow_.get(); }

    // The status item's image and tool tip (the menu-bar icon subscription).
    void setStatusImage(const MenuIconImage& image, const QString& toolTip);

    SupportModel& model() { return model_; }
    Popover& popover() { return *popover_; }
    RootView& hosting() { return *hosting_; }
    StatusItem& statusItem() { return statusItem_; }
    ScreenShareAsk* screenShareAsk() { return screenShareAsk_.get(); }
    const QString& runningVersion() const { return runningVersion_; }
    QDateTime launchTime() const { return launchTime_; }
    // The installed version as the upgrade check reads it: none when the file cannot be read or is empty.
    static std::optional<QString> readInstalledVersion(const QString& path);

private:
    // Launch steps of the user instance, in the order applicationDidFinishLaunching runs them.
    void createStatusItem();
    void createPopover();
    void registerLoginItem();
    // The screen-recording permission ask is created and started here.
    void startScreenShareAsk();
    void installMenuIconSubscription();
    void observeWake();
    void startUpgradeChecks();
    // orvySessionEnded, orvyConnectedWhileAway, orvyViewerDisconnected.
    void observeSessionNotifications();
    // The user-notification categories and authorisation.
    void setUpUserNotifications();
    // The 1800 s restart-nudge timer and the one check 120 s after launch.
    void startRestartNudgeChecks();
    void observePanelOpened();
    void observeApplicationDeactivation();
    // A press anywhere outside a transient popover and our other windows closes it, one on the bare desktop
    // included.
    void observeOutsidePresses();
    // orvyHidePopover, orvyShowPopover, orvyTechConnected, orvyAccessRequest.
    void observePopoverNotifications();
    // accessRequestPending, and the popover's page.
    void subscribeAccessRequest();
    // One prompt for a request at a time: its notification is on screen exactly while the request waits and
    // the popover does not show it (closed, minimised, or on another page).
    void syncAccessNotification();
    // (session, lastDismissedNote), then (showme, showmeDismissedToken), then sessionEndedBy.
    void subscribeCardsAndEndedBanner();
    // orvyChatIncoming, orvyViewerConnected, orvyEnsurePill, orvyHidePill, orvyPinPopover, orvyUnpinPopover;
    // and the chat toast making way for the pill.
    void observePillNotifications();

    // Takes the chat toast off the screen, when there is one.
    void removeChatToast();
    // Hides the chat pill unless `keep` holds.
    void hidePillUnless(bool keep);
    // Runs `action` once after `delay`, unless the delegate is gone by then.
    void after(std::chrono::milliseconds delay, std::function<void()> action);
    // Ends the process's event loop with `status`.
    void terminate(int status);
    // Closes a shown transient popover (another panel opened, or the user left the application).
    void closeTransientPopover();
    // Draws the status item's image again for the panel as it is now.
    void redrawStatusImage();

protected:
    // For the reactions: `reaction` runs for every post of `name` on the model's hub, on the main thread,
    // for as long as the delegate exists.
    void observe(const QString& name, std::function<void(const QVariant& object)> reaction);
    // For the subscriptions: `reaction` receives the field's value on a later turn of the main loop, first
    // the value at subscription time, then the value of every assignment. Kept until the process ends.
    template <typename T> void subscribe(Observable<T>& field, std::function<void(const T&)> reaction)
    {
        auto deliver = [this, reaction = std::move(reaction)](const T& value) {
            QMetaObject::invokeMethod(this, [reaction, value] { reaction(value); }, Qt::QueuedConnection);
        };
        deliver(field.get());
        cancellables_.push_back(field.subscribe(std::move(deliver)));
    }
    // The same for several fields taken together: `read` takes their values whenever one of them is
    // assigned (after it holds the new value), and `reaction` receives them later.
    template <typename Value, typename... Fields>
    void subscribeTogether(std::function<Value()> read, std::function<void(const Value&)> reaction, Fields&... fields)
    {
        auto deliver = [this, read = std::move(read), reaction = std::move(reaction)] {
            QMetaObject::invokeMethod(this, [reaction, value = read()] { reaction(value); }, Qt::QueuedConnection);
        };
        deliver();
        (cancellables_.push_back(fields.subscribe([deliver](const auto&) { deliver(); })), ...);
    }
    // Keeps a subscription made some other way.
    void keep(Subscription subscription) { cancellables_.push_back(std::move(subscription)); }

    // Redraws the status item's glyph when the desktop's colours change; follows the popover's showing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SupportModel& model_;
    ShellServices services_;
    ShellSettings settings_;
    StatusItem& statusItem_;
    bool statusItemCreated_ = false;
    // The last click on the status item: where the pointer was, and on which panel.
    std::optional<StatusItem::Click> lastClick_;
    RootView* hosting_ = nullptr;  // made at launch
    Popover* popover_ = nullptr;   // made at launch
    std::unique_ptr<ScreenShareAsk> screenShareAsk_; // made at launch
    std::vector<Subscription> cancellables_;
    QDateTime launchTime_;
    QString runningVersion_;
    std::unique_ptr<MenuIconImage> statusImage_;
    std::vector<std::unique_ptr<TimerHandle>> timers_; // never cancelled while the process runs
    bool relaunching_ = false;
    // The latest press closed the popover: the status item's click that follows it (a press on the icon)
    // leaves it closed.
    bool pressClosedPopover_ = false;
    // The request as the shell last took it in (its page and popover follow it), and whether its notification
    // is posted.
    bool accessRequestPending_ = false;
    bool accessNotificationPosted_ = false;
    // Each request the shell takes in has a number of its own, which its notifications carry: every request's
    // notification has the same identifier, and a server may leave one of an earlier request on screen.
    std::uint64_t accessRequestNumber_ = 0;
    // The user has answered the current request from one of its notifications.
    bool accessRequestAnswered_ = false;
    std::unique_ptr<ChatToast> toastWindow_;
};
