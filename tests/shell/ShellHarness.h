#pragma once

// A shell on fakes: the model of ModelHarness, a fake tray icon, bus, login item and wake signal, the
// scheduler's virtual clock, and the installed VERSION file in a folder of the test's own.

#include "fakes/FakeAskPlatform.h"
#include "fakes/FakeFloatingPanels.h"
#include "fakes/FakeProcessLauncher.h"
#include "fakes/FakeShellServices.h"
#include "fakes/FakeUrlOpener.h"
#include "fakes/FakeUserNotificationCenter.h"
#include "fakes/ModelHarness.h"
#include "fakes/PlatformWords.h"
#include "shell/AppDelegate.h"
#include "shell/Popover.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

// Runs the main loop until nothing is queued any more (subscriptions and tasks run on a later turn).
inline void settle()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::sendPostedEvents();
}

// `withScreenShareAsk`: the shell also runs the screen-recording ask, on the fakes below.
struct ShellHarness : ModelHarness {
    // `center` replaces the fake notifications (a real server in the D-Bus tests); `runByUserUnit`: as if
    // systemd's user unit had started the process.
    explicit ShellHarness(const QString& version = QStringLiteral("1.0.0"), bool withScreenShareAsk = false,
        UserNotificationCenter* center = nullptr, bool runByUserUnit = false)
    {
        writeInstalledVersion(version);
        std::optional<ScreenShareAskServices> ask;
        if (withScreenShareAsk)
            ask.emplace(ScreenShareAskServices { scheduler, defaults, capturePermission, recordingSettings, processTable,
                probeRunner, QStringLiteral("/opt/orvy/bin/orvysupport"), [this](int status) { exits.push_back(status); } });
        delegate = std::make_unique<AppDelegate>(model,
            ShellServices { scheduler, statusItem, panelOpened, instance, loginItem, wake, processes, links, panels,
                center ? *center : notifications, defaults, ask },
            ShellSettings { .executablePath = QStringLiteral("/opt/orvy/bin/orvysupport"),
                .installedVersionPath = versionPath(),
                .runByUserUnit = runByUserUnit,
                .terminate = [this](int status) { terminations.push_back(status); },
                .calendarZone = QTimeZone::utc() });
    }

    // Whatever a test made the shell post, no notification names another platform.
    ~ShellHarness()
    {
        QStringList shown;
        for (const UserNotificationRequest& request : notifications.added)
            shown << request.title << request.body;
        for (const UserNotificationCategory& category : notifications.categories)
            for (const UserNotificationAction& action : category.actions)
                shown << action.title;
        for (const QString& text : shown)
            EXPECT_TRUE(otherPlatformWords(text).isEmpty()) << "a notification says: " << text.toStdString();
    }

    QString versionPath() const { return QString::fromStdString(mdm.path()) + QStringLiteral("/VERSION"); }
    void writeInstalledVersion(const QString& version)
    {
        QFile file(versionPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(version.toUtf8() + "\n");
    }
    void launch()
    {
        delegate->applicationDidFinishLaunching();
        settle();
    }
    Popover& popover() { return delegate->popover(); }

    FakeStatusItem statusItem;
    FakePanelOpenedChannel panelOpened;
    FakeSingleInstance instance;
    FakeLoginItem loginItem;
    FakeWakeSignal wake;
    FakeProcessLauncher processes;
    FakeUrlOpener links;
    FakeFloatingPanels panels;
    FakeUserNotificationCenter notifications;
    std::vector<int> terminations; // the exit statuses the shell ended the process with
    FakeCapturePermission capturePermission;
    FakeScreenRecordingSettings recordingSettings;
    FakeProcessTable processTable;
    FakeProcessRunner probeRunner;
    std::vector<int> exits;
    std::unique_ptr<AppDelegate> delegate;
};
