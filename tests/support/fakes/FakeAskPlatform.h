#pragma once

#include "platform/ProcessLauncher.h"
#include "platform/ProcessTable.h"
#include "platform/ScreenCapturePermission.h"
#include "platform/ScreenRecordingSettings.h"

#include <QSet>

#include <vector>

// The permission as the test sets it; counts the requests for it.
class FakeCapturePermission : public ScreenCapturePermission {
public:
    bool held() override { return granted; }
    void request() override { ++requests; }
    bool grantable() override { return canBeGranted; }

    bool granted = false;
    bool canBeGranted = true;
    int requests = 0;
};

// Counts how often the settings page was opened.
class FakeScreenRecordingSettings : public ScreenRecordingSettings {
public:
    void open() override { ++opened; }
    int opened = 0;
};

// The programs the test says are running.
class FakeProcessTable : public ProcessTable {
public:
    bool isRunning(const QString& programName) override { return running.contains(programName); }
    QSet<QString> running;
};

// Answers every run with `result` at once and records the command and time-out.
class FakeProcessRunner : public ProcessRunner {
public:
    struct Run {
        ProcessCommand command;
        std::chrono::milliseconds timeout;
    };

    ProcessResult runToEnd(const ProcessCommand& command, std::chrono::milliseconds timeout) override
    {
        runs.push_back({ command, timeout });
        return result;
    }

    ProcessResult result { true, 0, "0\n" };
    std::vector<Run> runs;
};
