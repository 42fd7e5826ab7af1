#include "shell/AgentProcess.h"

#include "model/BackendClient.h"
#include "model/ShowMeRelay.h"
#include "model/UserDefaults.h"
#include "model/SupportModel.h"
#include "platform/Clipboard.h"
#include "platform/DesktopApplications.h"
#include "platform/FilePicker.h"
#include "platform/LinuxSessionProbe.h"
#include "platform/ProcessLauncher.h"
#include "platform/Scheduler.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemInfo.h"
#include "platform/SystemRestarter.h"
#include "platform/VolumeControl.h"
#include "platform/X11DisplayGrabber.h"
#include "screenshare/EngineLog.h"
#include "screenshare/ScreenServer.h"
#include "screenshare/StreamServer.h"
#include "shell/EngineServers.h"

#include <QApplication>
#include <QCoreApplication>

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
        // The last RFB connection going away is one of the moments the status is polled at once.
        QObject::connect(&model.notifications(), &NotificationHub::posted,
                         [this](const QString& name, const QVariant&) {
                             if (name == orvyViewerDisconnected)
                                 model.refresh();
                         });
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
    LogindRestarter restarter;
    XdgDesktopApplications applications { processes };
    QtFilePicker filePicker;
    SettingsUserDefaults defaults;
    SupportModel model { SupportModelServices { scheduler, system, screenServer, streamServer, backend,
        sessionProbe, displayGrabber, sounds, volume, showMeRelay, clipboard, restarter, applications, filePicker,
        defaults } };
};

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
    setApplicationIdentity();
    auto* runtime = new AgentRuntime; // lives until the process ends
    runtime->model.start();
    return app.exec();
}
