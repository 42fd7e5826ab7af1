#pragma once

#include "model/BackendClient.h"
#include "model/LiveStatsSampler.h"
#include "model/NotificationHub.h"
#include "model/Observable.h"
#include "model/Records.h"
#include "model/Screen.h"
#include "model/ServerControl.h"
#include "model/ShowMeRelay.h"
#include "model/UserDefaults.h"
#include "platform/Clipboard.h"
#include "platform/DesktopApplications.h"
#include "platform/DisplayGrabber.h"
#include "platform/FilePicker.h"
#include "platform/Scheduler.h"
#include "platform/SessionProbe.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemInfo.h"
#include "platform/SystemRestarter.h"
#include "platform/VolumeControl.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// What the model talks to. All of it outlives the model.
struct SupportModelServices {
    Scheduler& scheduler;
    SystemInfo& system;
    ServerControl& screenServer; // RFB
    StreamServerControl& streamServer; // H.264 stream, also the bridge
    BackendClient& backend;
    SessionProbe& sessionProbe; // what the status poll reports about the user's session
    DisplayGrabber& displayGrabber; // the session thumbnail and the ticket screenshot
    SoundPlayer& sounds; // the access-request chime
    VolumeControl& volume; // makes the chime audible
    ShowMeRelay& showMeRelay; // the phone show-me relay, reached without the backend client
    Clipboard& clipboard;
    SystemRestarter& restarter;
    DesktopApplications& applications;
    FilePicker& filePicker;
    UserDefaults& defaults;
};

// Every period of the model; tests shorten them or run them on virtual time.
struct SupportModelPeriods {
    using Duration = std::chrono::milliseconds;
    Duration liveStatsPush = std::chrono::seconds(5);
    Duration thumbnailPush = std::chrono::seconds(12);
    Duration chatPoll = std::chrono::seconds(4);
    Duration statusPoll = std::chrono::seconds(10);
    Duration clockTick = std::chrono::seconds(1);
    Duration sessionEndedBanner = std::chrono::seconds(10);
    Duration windDown = std::chrono::seconds(30);
    Duration accessReminder = std::chrono::seconds(30);
    Duration accessTimeout = std::chrono::seconds(300);
    Duration lockoutPoll = std::chrono::seconds(5);
    // The popover is out of the picture for this long before the ticket's screenshot is taken.
    Duration screenshotDelay = std::chrono::milliseconds(450);
};

// The agent's single state object: configuration, support session, forms, chat, sign-in code and restart
// state, and the timers that drive polling. Screens, panels and the shell read its fields and subscribe to
// them (see Observable.h); they write only the few form fields and `screen`. Main thread only.
class SupportModel {
public:
    enum class ConnPhase { idle, waiting, viewing, controlling, disconnected, ended };

    struct StartedOperations {
        int refresh = 0;
        int pushLiveStats = 0;
        int pushThumb = 0;
        int pollChat = 0;
    };

    // Stores the initial values and nothing else: no timer, request or file access before start().
    explicit SupportModel(SupportModelServices services, SupportModelPeriods periods = {});
    ~SupportModel();
    SupportModel(const SupportModel&) = delete;
    SupportModel& operator=(const SupportModel&) = delete;

    // Viewer-count callbacks, the push and poll timers, the configuration, the first status poll and the
    // status and clock timers. Called once.
    void start();

    // Reads the configuration file into `config`; without a usable one the popover shows `notConnected`.
    void loadConfig();

    // The status poll: reports this machine's state and applies the backend's reply (session, device,
    // show-me offer, vault nudge) to the whole session state. `done` runs once the poll has ended,
    // whichever way, the avatar fetch included. Polls are not serialised: replies apply in order of arrival,
    // except that a reply to a poll started before the latest session action is dropped whole.
    void refresh(std::function<void()> done = {});
    // Starts the servers a session needs with its password: the bridge for local port 5903, else the RFB
    // and stream servers (not in the login-window instance). Nothing while the session is off the console.
    void startServers(const QString& password, std::optional<std::int64_t> localPort);
    // The user's session is the one at the screen (true when the system cannot tell).
    bool onConsole() const;
    // While the live page shows: one statistics sample to the backend; its reply refreshes `session` and
    // `device`.
    void pushLiveStats();
    // While a session the user agreed to is pending or active: a small JPEG of the primary display.
    void pushThumb();
    // Appends the session's chat messages newer than `chatAfter`; counts and announces incoming ones. Like a
    // status reply, a reply to a poll started before the latest session action is dropped.
    void pollChat();
    // Sends the trimmed draft under the user's full name, then polls the chat. The draft is cleared at
    // once and comes back when the send fails and nothing new was typed meanwhile.
    void sendChat();
    void markChatRead();
    // Fetches the engineers' missing avatars one after another and picks `engineerAvatar`; `done` runs
    // when all have been tried.
    void fetchAvatars(std::function<void()> done = {});

    // A technician's request and the user's own session (SupportModelActions.cpp). The asynchronous ones
    // run `done` once they have finished, their closing status poll included (not when the model is gone).
    // The access-request chime: the output made audible, then "Glass", else "Ping", else "Tink".
    void playTing();
    // The unanswered request is withdrawn at the backend, dropped here and the status polled.
    void timeoutAccess(std::function<void()> done = {});
    // The user lets the technician in: approve, start the servers, show the live page.
    void approveAccess(std::function<void()> done = {});
    // The user turns the technician away: deny, stop the servers, forget the session.
    void denyAccess(std::function<void()> done = {});
    // "Get help now": a fresh request form on the pick page, and the user's tickets loading.
    void beginRequest();
    void fetchTickets(std::function<void()> done = {});
    // Asks the backend for a session on the form's values; on success serves and shows the live page.
    void submitRequest(std::function<void()> done = {});
    // Ends the session on both sides and returns home, whether or not the backend hears of it.
    void endSession(std::function<void()> done = {});
    // Marks the technician's note read ("thumbsup" from the note card).
    void ackNote(const QString& kind, std::function<void()> done = {});
    void dismissEndedBanner();
    // Hides the current show-me offer; the offer itself stays.
    void dismissShowMe();
    // Tells the phone relay the user ended the show-me session, drops the offer and polls.
    void endPhoneShare(std::function<void()> done = {});

    // The sign-in code page: opens it keeping a shown code or a wait, and checks the backend once.
    void beginLockout();
    // Asks the IT team for a sign-in code; `busy` while the backend answers.
    void askLockout();
    // Reads the request's state from the backend; `done` runs when the check has ended, whichever way.
    // `start` changes nothing.
    void checkLockout(bool start, std::function<void()> done = {});
    void applyLockout(const LockoutReply& reply);
    // The one 5 s poll that runs while `lockState` is "waiting"; nothing when it is already running.
    void startLockPoll();
    void copyLockCode();

    // Shows the restart page, without the failure of an earlier attempt.
    void openRestart();
    // Asks the system to restart; `restarting` until it has answered. A refusal or failure brings the
    // popover back with `restartError`; a restart the user cancelled in the desktop's own confirmation
    // leaves everything as it was before.
    void restartNow();
    void snoozeRestart();
    // What the restart page and the restart nudge say about the open apps, true to the way the system will
    // restart: whether they are asked to save, and whether they reopen.
    QString restartAppsNote() const;
    QString restartNudgeAppsNote() const;
    // The user defaults' dates of the last restart request and the last snooze, which the restart nudge
    // also reads.
    static constexpr QLatin1String restartRequestedAtKey { "restartRequestedAt" };
    static constexpr QLatin1String restartNudgeSnoozedAtKey { "restartNudgeSnoozedAt" };

    // The password-vault application, by desktop-entry id in this order.
    static const QStringList vaultBundleIDs;
    // The installed vault application's desktop entry, or none.
    std::optional<QString> vaultAppURL() const;
    // Shows or hides the vault card from the backend's wish, the app's presence and the snooze.
    void refreshVaultNudge();
    void openVault();
    // Puts the card off until 09:00 tomorrow.
    void snoozeVaultNudge();
    // 09:00 on the calendar day after `now` in `zone` (a day of 23 or 25 hours counts as one day).
    static QDateTime tomorrowAtNine(const QDateTime& now, const QTimeZone& zone);

    // The ticket form: resets the ticket's own fields, shows the form and fetches the server's defaults.
    void beginTicket();
    void fetchTicketPrefill();
    static const std::vector<SeverityLevel> defaultSeverities;
    static const std::vector<QString> defaultCategories;
    // The server's lists when it sent non-empty ones, else the built-in ones.
    std::vector<SeverityLevel> severities() const;
    std::vector<QString> categories() const;
    // Lets the user pick files; at most 3 attachments, each at most 8 MiB, unreadable ones left out.
    void addAttachment();
    void removeAttachment(const QUuid& id);
    static QString mimeTypeForFileName(const QString& fileName);
    // The primary display as PNG, at most 1600 pixels wide; none without an image.
    std::optional<QByteArray> screenshotPNG();
    // This computer's LAN addresses: "192.168.1.20 (enp3s0), ...".
    static QString lanIP();
    // Sends the form; `done` runs when the attempt has ended (tests wait for it).
    void submitTicket(std::function<void()> done = {});
    static constexpr qint64 attachmentMaxBytes = 8 * 1024 * 1024;
    static constexpr int attachmentMaxCount = 3;
    static constexpr int screenshotMaxWidth = 1600;

    // Told just before any observable field changes.
    Subscription onWillChange(std::function<void()> callback) { return changes_.onWillChange(std::move(callback)); }
    NotificationHub& notifications() { return hub_; }
    // How often each timed operation was started; lets tests see the timers without a backend.
    const StartedOperations& startedOperations() const { return started_; }

    // The instance that runs as root at the login window: model only, bridge only.
    bool isLoginWindowInstance() const;
    // The device-management folder ("/Library/Application Support/ORVY MDM", moved by ORVY_MDM_DIR).
    static QString mdmDirectory();
    static QString configPath();
    static constexpr int uptimeWarnDays = 10;

private:
    SupportModelServices services_;
    SupportModelPeriods periods_;
    ChangePublisher changes_;
    NotificationHub hub_;

public:
    // Stored fields, in the order of the model's design. Plain fields publish nothing.
    Observable<std::optional<SupportConfig>> config { changes_, std::nullopt };
    Observable<Screen> screen { changes_, Screen::home };
    Observable<std::vector<Ticket>> tickets { changes_, {} };
    Observable<bool> ticketsLoading { changes_, false };
    Observable<std::optional<std::int64_t>> selectedTicketId { changes_, std::nullopt };
    Observable<QString> note { changes_, {} };
    Observable<QString> tName { changes_, {} };
    Observable<QString> tEmail { changes_, {} };
    Observable<QString> tSubject { changes_, {} };
    Observable<QString> tBody { changes_, {} };
    Observable<QString> tError { changes_, {} };
    Observable<std::int64_t> tSeverity { changes_, 4 };
    Observable<QString> tCategory { changes_, QStringLiteral("Mac & Hardware") };
    Observable<bool> tIncludeShot { changes_, true };
    Observable<std::vector<TicketAttachment>> tAttachments { changes_, {} };
    Observable<std::optional<TicketPrefill>> tPrefill { changes_, std::nullopt };
    Observable<QString> tResultNo { changes_, {} };
    Observable<QString> tResultURL { changes_, {} };
    Observable<std::int64_t> duration { changes_, 60 }; // minutes
    Observable<std::optional<SessionInfo>> session { changes_, std::nullopt };
    Observable<std::optional<DeviceInfo>> device { changes_, std::nullopt };
    Observable<bool> vaultNudgeVisible { changes_, false };
    bool vaultNudgeServer = false;
    Observable<bool> busy { changes_, false };
    Observable<std::optional<QString>> errorText { changes_, std::nullopt };
    Observable<QDateTime> now;
    Observable<std::optional<QImage>> engineerAvatar { changes_, std::nullopt };
    Observable<std::map<QString, QImage>> avatarByName { changes_, {} };
    Observable<bool> accessRequestPending { changes_, false,
        [this](const bool& previous) { accessRequestPendingChanged(previous); } };
    std::unique_ptr<TimerHandle> accessPingTimer;
    std::unique_ptr<TimerHandle> accessTimeoutTimer;
    Observable<std::optional<QString>> sessionEndedBy { changes_, std::nullopt };
    Observable<std::optional<ShowMeInfo>> showme { changes_, std::nullopt };
    Observable<std::optional<QString>> showmeDismissedToken { changes_, std::nullopt };
    bool wasLiveSession = false;
    std::set<QString> askedPasswords;
    std::set<QString> toldPasswords;
    QString lastLiveEngineer;
    std::unique_ptr<TimerHandle> sessionEndedTimer;
    std::unique_ptr<TimerHandle> disconnectTimer;
    Observable<bool> sessionWoundDown { changes_, false };
    Observable<QString> lastDismissedNote { changes_, {} };
    Observable<bool> techConnected { changes_, false,
        [this](const bool& previous) { techConnectedChanged(previous); } };
    Observable<std::vector<ChatMsg>> chat { changes_, {} };
    Observable<QString> chatDraft { changes_, {} };
    Observable<bool> pillExpanded { changes_, false };
    Observable<std::int64_t> chatUnread { changes_, 0 };
    Observable<std::int64_t> incomingPulse { changes_, 0 };
    std::int64_t chatAfter = 0;
    Observable<bool> techViewing { changes_, false, [this](const bool& previous) { techViewingChanged(previous); } };
    Observable<bool> hasAttachedThisSession { changes_, false };
    std::unique_ptr<TimerHandle> refreshTimer;
    std::unique_ptr<TimerHandle> tickTimer;
    Observable<std::optional<QString>> restartError { changes_, std::nullopt };
    Observable<bool> restarting { changes_, false };
    LiveStatsSampler sampler; // made with the model, never replaced
    // Any state but "waiting" ends the sign-in code poll.
    Observable<QString> lockState { changes_, QStringLiteral("intro"),
        [this](const QString&) { lockStateChanged(); } };
    Observable<QString> lockCode { changes_, {} };
    Observable<QString> lockEmail { changes_, {} };
    Observable<std::optional<double>> lockExpires { changes_, std::nullopt }; // seconds since 1970
    Observable<QString> lockMessage { changes_, {} };
    std::unique_ptr<TimerHandle> lockPoll;

    // Derived values: computed afresh on every read from the fields, the clock `now` and the system.
    std::optional<NoteInfo> pendingNote() const;
    QString engineerName() const;
    std::vector<EngineerInfo> engineersList() const;
    QString viewingText() const;
    std::int64_t secondsRemaining() const;
    bool controlGranted() const;
    QString connectedText() const;
    ConnPhase connPhase() const;
    QString connTitle() const;
    QString connSubtitle() const;
    bool showSessionTimer() const;
    QString pillButtonLabel() const;
    QString countdownText() const;
    std::optional<Ticket> selectedTicket() const;
    QString computerName() const;
    // The version number the backend is told ("12.0").
    QString osVersion() const;
    // The system's name and version as the user knows it ("Debian GNU/Linux 12").
    QString osName() const;
    double uptimeDays() const;
    QString uptimeText() const;
    bool restartRecommended() const;
    std::optional<VolumeCapacity> storage() const;
    double storageUsedFraction() const;
    QString lastCheckinText() const;
    bool protectOK() const;
    // The logged-in user's full name as the system knows it.
    QString userFullName() const;

private:
    void techConnectedChanged(bool previous);
    void techViewingChanged(bool previous);
    void accessRequestPendingChanged(bool previous);
    // A backend request whose answer is dropped once the model is gone.
    void callBackend(const QString& method, const QString& path, const BackendForm& form,
        std::function<void(const BackendResult&)> then);
    void tick();
    // The query of the status poll: this machine's state, or only the version at the login window.
    QString statusQuery() const;
    void applyStatus(const StatusResponse& reply);
    void updateWindDownTimer();
    void lockStateChanged();
    void waitForNextLockCheck();
    void postTicket(const nlohmann::json& body, std::function<void()> done);
    // The session is in one of its live states ("pending" or "active"), whatever its time left.
    bool sessionPendingOrActive() const;
    struct AvatarWalk;
    void fetchNextAvatar(std::shared_ptr<AvatarWalk> walk);

    // Advanced by every session action (the user's end, deny, approve and submit, and the request's time-out),
    // when it starts and when its answer arrives: a status or chat reply to a request sent before then
    // describes the session as it was and would bring back what was ended or declined.
    void advanceSessionActions() { ++sessionActions_; }
    std::uint64_t sessionActions_ = 0;

    StartedOperations started_;
    std::unique_ptr<TimerHandle> screenshotWait_;
    std::vector<std::unique_ptr<TimerHandle>> pushTimers_;
    // Chimes queued to run on the next turn of the main loop.
    std::vector<std::unique_ptr<TimerHandle>> queuedChimes_;
    // Callbacks handed to the servers check this, so one that arrives after the model has gone does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
