#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// A program to start: always an argument list, never a shell command line, so no text we pass can
// change what runs.
struct ProcessCommand {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;  // set on top of our own environment (e.g. LC_ALL=C for parsable output)

    bool operator==(const ProcessCommand&) const = default;
};

struct ProcessResult {
    bool finished = false;  // false: it could not start, crashed or was killed at the time-out
    int exitCode = -1;
    QByteArray output;      // standard output, capped
};

// Starts helper programs without ever making the main thread wait for them.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts the program and forgets it. False only when it could not be started.
    virtual bool startDetached(const ProcessCommand& command) = 0;
    // Runs the program and hands its outcome to done on the calling thread's event loop, always
    // asynchronously; a program still running at the time-out is killed.
    virtual void run(const ProcessCommand& command, std::chrono::milliseconds timeout,
                     std::function<void(const ProcessResult&)> done) = 0;
};

// Runs a short helper program to its end on the calling thread, for the rare answer the caller cannot go
// on without. Never without a time-out: a program still running then is killed and counts as not finished.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult runToEnd(const ProcessCommand& command, std::chrono::milliseconds timeout) = 0;
};

class QtProcessLauncher : public ProcessLauncher, public ProcessRunner {
public:
    static constexpr qsizetype outputCap = 64 * 1024;

    bool startDetached(const ProcessCommand& command) override;
    void run(const ProcessCommand& command, std::chrono::milliseconds timeout,
             std::function<void(const ProcessResult&)> done) override;
    ProcessResult runToEnd(const ProcessCommand& command, std::chrono::milliseconds timeout) override;
};
