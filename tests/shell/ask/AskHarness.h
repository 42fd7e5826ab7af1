#pragma once

// The ask on fakes: the model's harness (virtual clock, defaults, its own device-management folder),
// the permission, the settings page, the process table and the probe runner, and the exits it asked for.

#include "../../screenshare/EngineFakes.h"
#include "fakes/FakeAskPlatform.h"
#include "fakes/ModelHarness.h"
#include "shell/ask/ScreenShareAsk.h"

#include <QFile>

#include <chrono>
#include <vector>

// Real parts in place of some fakes.
struct AskReplacements {
    ScreenCapturePermission* permission = nullptr;
    ProcessRunner* runner = nullptr;
    QString executable = QStringLiteral("/opt/orvysupport/bin/orvysupport");
};

struct AskHarness : ModelHarness {
    using Duration = std::chrono::milliseconds;

    enginetest::LogCapture log;
    FakeCapturePermission fakePermission;
    FakeScreenRecordingSettings settings;
    FakeProcessTable processes;
    FakeProcessRunner runner;
    std::vector<int> exits;

    explicit AskHarness(AskReplacements r = {})
        : ask(model,
              { scheduler, defaults, r.permission ? *r.permission : fakePermission, settings, processes,
                r.runner ? *r.runner : runner, r.executable, [this](int status) { exits.push_back(status); } })
    {
    }

    void writeAskConfig(const QByteArray& json)
    {
        QFile file(ScreenShareAsk::configPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
    }
    bool logged(const std::string& message)
    {
        return log.contains("OrvySupport: screen sharing ask: " + message);
    }
    void advance(Duration duration) { scheduler.advance(duration); }

    ScreenShareAsk ask;
};
