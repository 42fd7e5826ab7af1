#include "shell/AgentProcess.h"

#include "model/BackendClient.h"
#include "model/ShowMeRelay.h"
#include "model/UserDefaults.h"
#include "model/SupportModel.h"
#include "platform/ApplicationId.h"
#include "platform/Clipboard.h"
#include "platform/DesktopApplications.h"
#include "platform/FilePicker.h"
#include "platform/LinuxSessionProbe.h"
#include "platform/LoginItem.h"
#include "platform/PanelOpenedChannel.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProcessTable.h"
#include "platform/ScreenCapturePermission.h"
#include "platform/ScreenRecordingSettings.h"
#include "platform/Scheduler.h"
#include "platform/SingleInstance.h"
#include "platform/SoundPlayer.h"
#include "platform/StatusItem.h"
#include "platform/SystemInfo.h"
#include "platform/SystemRestarter.h"
#include "platform/UrlOpener.h"
#include "platform/UserNotificationCenter.h"
#include "platform/VolumeControl.h"
#include "platform/WakeSignal.h"
#include "platform/X11DisplayGrabber.h"
#include "screenshare/EngineLog.h"
#include "screenshare/rfb/ScreenServer.h"
#include "screenshare/stream/StreamServer.h"
#include "shell/AppDelegate.h"
#include "shell/EngineServers.h"
#include "shell/ProcessEntry.h"
#include "shell/panels/DesktopPanels.h"
#include "ui/design/OrvyFonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSessionManager>

#include <optional>

namespace {

// The names QSettings files the user defaults under.
void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("orvysupport"));
}

// The process-wide RFB server, its desktop named by the machine's name (set before its first use).
screenshare::ScreenServer& screenServerNamedBy(const SystemInfo& system)
{
    screenshare::ScreenServer::setSharedSettings(agentScreenServerSettings(system));
    return screenshare::ScreenServer::shared();
}

// Every real service the model talks to, built once and kept until the process ends, like the model.
struct AgentRuntime {
    AgentRuntime()
    {
        installQtMainExecutor();
        screenServer.setOnViewerDisconnected([this] { model.notifications().post(orvyViewerDisconnected); });
    }

    QtScheduler scheduler;
    LinuxSystemInfo system;
    EngineScreenServer screenServer { screenServerNamedBy(system) };
    EngineStreamServer streamServer { screenshare::StreamServer::shared() };
    HttpBackendClient backend { [this] { return model.config.get(); } };
    LinuxSessionProbe sessionProbe;
    X11DisplayGrabber displayGrabber;
    QtProcessLauncher processes;
    CanberraSoundPlayer sounds;
    PactlVolumeControl volume { processes };
    HttpShowMeRelay showMeRelay;
    QtClipboard clipboard;
    DesktopRestarter restarter;
    XdgDesktopApplications applications { processes };
    QtFilePicker filePicker;
    SettingsUserDefaults defaults;
    SupportModel model { SupportModelServices { scheduler, system, screenServer, streamServer, backend,
        sessionProbe, displayGrabber, sounds, volume, showMeRelay, clipboard, restarter, applications, filePicker,
        defaults } };
};

// The desktop shell's own services, and the shell itself, for the user instance.
struct UserShell {
    UserShell(AgentRuntime& runtime, SingleInstance& instance)
        : panels(runtime.model, PanelServices { runtime.scheduler, runtime.sounds, links })
        , notifications(QStringLiteral("Orvy Help"), applicationId, runtime.defaults)
        , delegate(runtime.model,
              ShellServices { runtime.scheduler, statusItem, panelOpened, instance, loginItem, wake, runtime.processes,
                  links, panels, notifications, runtime.defaults,
                  ScreenShareAskServices { runtime.scheduler, runtime.defaults, capturePermission, recordingSettings,
                      processTable, runtime.processes, QCoreApplication::applicationFilePath(),
                      // 75 asks whoever started us for a fresh process (the user unit does so).
                      [](int status) { QCoreApplication::exit(status); } } },
              ShellSettings { .executablePath = QCoreApplication::applicationFilePath(),
                  .installedVersionPath = OrvyFonts::defaultDataDir() + QStringLiteral("/VERSION"),
                  .runByUserUnit = runByUserUnit(),
                  .terminate = [](int status) { QCoreApplication::exit(status); } })
    {
    }

    TrayStatusItem statusItem;
    DBusPanelOpenedChannel panelOpened;
    XdgAutostartEntry loginItem;
    LogindWakeSignal wake;
    DesktopUrlOpener links;
    DesktopPanels panels; // the chat pill, the note card and the show-me card
    FreedesktopNotificationCenter notifications;
    X11CapturePermission capturePermission;
    X11ScreenRecordingSettings recordingSettings;
    ProcProcessTable processTable;
    AppDelegate delegate;
};

// The toolkit registers every program with the desktop's session manager and offers to restart it from a
// saved session. The agent's autostart entry or user unit starts it already, so a restored copy would be a
// second agent, outside the unit. The toolkit sends the hint right after either request, and each save
// makes one of them or both: a checkpoint saves the state, a logout or restart may save only the data.
void neverRestartedBySessionManager(QGuiApplication& app)
{
    const auto restartNever = [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); };
    QObject::connect(&app, &QGuiApplication::saveStateRequest, restartNever);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, restartNever);
}

} // namespace

int runLoginWindowInstance(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    auto* runtime = new AgentRuntime; // lives until the process ends
    runtime->model.start();
    screenshare::engineLog(std::string(screenshare::kLogGeneral) + "login-window instance started (bridge only)");
    return app.exec();
}

int runUserInstance(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    neverRestartedBySessionManager(app);
    setApplicationIdentity();
    // One agent per session: a second start brings the first one's popover up and leaves.
    auto* instance = new DBusSingleInstance; // lives until the process ends
    if (instance->claim() == DBusSingleInstance::Claim::another) {
        if (instance->reopenRunningInstance())
            return 0;
        // Whoever holds the name is hung or is not the agent: the user would otherwise see nothing at all.
        screenshare::engineLog(std::string(screenshare::kLogGeneral) + "the agent's name on the session bus ("
            + DBusSingleInstance::name.toStdString() + ") is held by a process that did not answer the request "
            "to show its window; not starting a second agent");
        return 1;
    }
    auto* runtime = new AgentRuntime; // lives until the process ends, like the shell
    auto* shell = new UserShell(*runtime, *instance);
    shell->delegate.applicationDidFinishLaunching();
    return app.exec();
}
