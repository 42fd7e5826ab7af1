/*
 * Gathers a fake for every model service and builds a SupportModel on them, with a
 * device-management folder named by an environment variable. ModelHarness inherits ModelFakes, so
 * every fake is constructed before the model and destroyed after it. servicesWith swaps chosen
 * services for a test's own while the rest stay fakes, and the configuration helpers write or
 * delete the file at SupportModel::configPath().
 */
#pragma once

#include "fakes/FakeClipboard.h"
#include "fakes/FakeDesktopApplications.h"
#include "fakes/FakeDisplayGrabber.h"
#include "fakes/FakeFilePicker.h"
#include "fakes/FakeServers.h"
#include "fakes/FakeSessionProbe.h"
#include "fakes/FakeShowMeRelay.h"
#include "fakes/FakeSoundPlayer.h"
#include "fakes/FakeSystemInfo.h"
#include "fakes/FakeSystemRestarter.h"
#include "fakes/FakeUserDefaults.h"
#include "fakes/FakeVolumeControl.h"
#include "fakes/ScriptedBackend.h"
#include "fakes/VirtualScheduler.h"
#include "model/SupportModel.h"
#include "orvytest/ChildProcess.h"

#include <QFile>
#include <cstdlib>

// Every service of the model as a fake.
struct ModelFakes {
    VirtualScheduler scheduler;
    FakeSystemInfo system;
    FakeScreenServer screenServer;
    FakeStreamServer streamServer;
    ScriptedBackend backend;
    FakeSessionProbe sessionProbe;
    FakeDisplayGrabber displayGrabber;
    FakeSoundPlayer sounds;
    FakeVolumeControl volume;
    FakeShowMeRelay showMeRelay;
    FakeClipboard clipboard;
    FakeSystemRestarter restarter;
    FakeDesktopApplications applications;
    FakeFilePicker filePicker;
    FakeUserDefaults defaults;
    // These services, some replaced by real ones, for a model of a test's own.
    struct Replacements {
        // Each pointer left null keeps the fake of the same service.
        BackendClient* backend = nullptr;
        SystemRestarter* restarter = nullptr;
        DesktopApplications* applications = nullptr;
        Scheduler* scheduler = nullptr;
        DisplayGrabber* displayGrabber = nullptr;
        ShowMeRelay* showMeRelay = nullptr;
        SessionProbe* sessionProbe = nullptr;
    };
    SupportModelServices servicesWith(Replacements r)
    {
        // Services with no slot in Replacements always come from the fakes here; the braced list
        // follows the order of SupportModelServices.
        return { r.scheduler ? *r.scheduler : scheduler, system, screenServer, streamServer,
            r.backend ? *r.backend : backend, r.sessionProbe ? *r.sessionProbe : sessionProbe, r.displayGrabber ? *r.displayGrabber : displayGrabber,
            sounds, volume, r.showMeRelay ? *r.showMeRelay : showMeRelay,
            clipboard, r.restarter ? *r.restarter : restarter, r.applications ? *r.applications : applications,
            filePicker, defaults };
    }
};

// A model on fakes and virtual time, with a device-management folder of its own (ORVY_MDM_DIR points
// there while the harness lives).
struct ModelHarness : ModelFakes {
    // The final 1 overwrites any value already in the environment.
    ModelHarness() { ::setenv("ORVY_MDM_DIR", mdm.path().c_str(), 1); }
    // Unsets instead of restoring an earlier value.
    ~ModelHarness() { ::unsetenv("ORVY_MDM_DIR"); }

    void writeConfig(const QByteArray& json)
    {
        QFile file(SupportModel::configPath());
        // Truncate drops the old contents, so a shorter document leaves no tail of the previous
        // one.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
    }
    void writeValidConfig()
    {
        writeConfig(R"({"device_id":"dev-1","support_token":"tok","base_url":"http://127.0.0.1:9/"})");
    }
    void removeConfig() { QFile::remove(SupportModel::configPath()); }

    orvytest::TempDir mdm;
    // Declared after mdm, so it is destroyed before that folder goes.
    SupportModel model { servicesWith({}) };
};
