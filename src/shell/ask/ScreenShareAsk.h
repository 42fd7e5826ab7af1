#pragma once

#include "model/Records.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProcessTable.h"
#include "platform/Scheduler.h"
#include "platform/ScreenCapturePermission.h"
#include "platform/ScreenRecordingSettings.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SupportModel;
class UserDefaults;

// What the ask talks to. All of it outlives the ask.
struct ScreenShareAskServices {
    Scheduler& scheduler;
    UserDefaults& defaults;
    ScreenCapturePermission& permission;
    ScreenRecordingSettings& settings;
    ProcessTable& processes;
    ProcessRunner& runner;
    // Our own program, started with "--sr-check" to learn whether a new process would hold the permission.
    QString executable;
    // Ends the process with the status (75 for a relaunch).
    std::function<void(int status)> exitProcess;
};

// Every time constant of the ask; tests shorten the real-time ones.
struct ScreenShareAskPeriods {
    using Duration = std::chrono::milliseconds;
    Duration resumeDelay = std::chrono::seconds(4);
    Duration firstEvaluation = std::chrono::seconds(60);
    Duration evaluation = std::chrono::seconds(300);
    Duration forcedCheck = std::chrono::seconds(12);
    Duration guideTick = std::chrono::seconds(1);
    Duration doneShown = std::chrono::seconds(4);
    Duration exitDelay = std::chrono::milliseconds(500);
    Duration probeTimeout = std::chrono::seconds(5);
};

// Watches for a missing screen-recording permission and walks the user through granting it: the ask
// window, then the guide panel until the permission is on, then the short "All set" panel. When only a
// new process would hold the permission, this one ends with exit status 75 so that one is started.
// Device management can switch the unforced ask off, force one showing, and set how often a closed
// settings page is opened again ("screenshare-ask.json" in its folder). Main thread only.
class ScreenShareAsk {
public:
    static constexpr int relaunchExitStatus = 75;

    ScreenShareAsk(const SupportModel& model, ScreenShareAskServices services, ScreenShareAskPeriods periods = {});
    ~ScreenShareAsk();
    ScreenShareAsk(const ScreenShareAsk&) = delete;
    ScreenShareAsk& operator=(const ScreenShareAsk&) = delete;

    // The resume of an unfinished ask, the evaluations at start-up and every 300 s. Called once.
    void start();
    // Shows the ask when device management forces it or the permission is missing and the moment is right.
    void evaluate(bool forcedOnly);
    void showAsk();
    // `openSettings` changes nothing: the settings page is always opened.
    void showGuide(bool openSettings = true);
    void finished();
    void openSettingsPage();
    // True when it has decided to end the process, so a new one picks up a permission granted meanwhile.
    bool relaunchIfGrantedElsewhere();
    // A support session, a technician's request or the desktop's own screen sharing is under way.
    bool busy();
    bool freshProcessGranted();
    bool processRunning(const QString& name);
    // Read afresh on every call; none when the file is missing, unreadable, too large or not the record.
    std::optional<ScreenShareAskConfig> config() const;
    static QString configPath();

    // The windows while shown; for the shell and tests.
    QWidget* askWindow() const { return askWindow_.get(); }
    QWidget* guide() const { return guide_.get(); }
    QWidget* done() const { return done_.get(); }
    bool forced() const { return forced_; }
    double reopenEvery() const { return reopenEvery_; }

    // The Turn on button of the ask window.
    void turnOn();

    static inline const QString unfinishedKey = QStringLiteral("screenAskUnfinished");
    static inline const QString forcedNonceKey = QStringLiteral("screenAskForcedNonce");
    static inline const QString requestedOnceKey = QStringLiteral("screenAskRequestedOnce");

private:
    // Windows are closed and deleted on the next turn of the event loop: the ask's own buttons close them.
    struct CloseLater {
        void operator()(QWidget* window) const;
    };
    using Window = std::unique_ptr<QWidget, CloseLater>;

    void guideTick(const QDateTime& guideStart);
    bool anythingShown() const;
    void stopGuide();
    bool unfinished() const;
    bool anyRunning(const QStringList& programs);
    QDateTime now() const { return services_.scheduler.now(); }

    const SupportModel& model_;
    ScreenShareAskServices services_;
    ScreenShareAskPeriods periods_;
    Window askWindow_;
    Window guide_;
    Window done_;
    std::unique_ptr<TimerHandle> timer_;
    std::unique_ptr<TimerHandle> guideTimer_;
    std::vector<std::unique_ptr<TimerHandle>> delayedSteps_;
    std::unique_ptr<TimerHandle> doneTimer_;
    std::unique_ptr<TimerHandle> exitTimer_;
    QDateTime lastSettingsOpen_;
    double reopenEvery_ = 300; // seconds; 0: never
    bool forced_ = false;
    QDateTime lastRelaunch_;
};
