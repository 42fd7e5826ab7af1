#include "platform/ProcessLauncher.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QDeadlineTimer>
#include <QTimer>

#include <memory>

namespace {

void prepare(QProcess& process, const ProcessCommand& command)
{
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.environment.isEmpty()) {
        auto environment = QProcessEnvironment::systemEnvironment();
        for (auto it = command.environment.begin(); it != command.environment.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

} // namespace

bool QtProcessLauncher::startDetached(const ProcessCommand& command)
{
    QProcess process;
    prepare(process, command);
    process.setStandardOutputFile(QProcess::nullDevice());
    return process.startDetached();
}

void QtProcessLauncher::run(const ProcessCommand& command, std::chrono::milliseconds timeout,
                            std::function<void(const ProcessResult&)> done)
{
    auto* process = new QProcess;
    prepare(*process, command);
    auto output = std::make_shared<QByteArray>();
    auto handed = std::make_shared<bool>(false);
    // Every way out (exit, failure to start, kill at the time-out) ends here exactly once.
    auto finish = [process, output, handed, done = std::move(done)](bool finished, int exitCode) {
        if (*handed)
            return;
        *handed = true;
        ProcessResult result{finished, exitCode, *output};
        process->deleteLater();
        // A failed start is reported inside start(); the caller still hears back from its event loop.
        QTimer::singleShot(0, [done, result] { done(result); });
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, output] {
        QByteArray chunk = process->readAllStandardOutput();
        output->append(chunk.left(outputCap - output->size()));
    });
    QObject::connect(process, &QProcess::finished, process, [finish](int exitCode, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit, exitCode);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        // A crash or a kill also reports finished; only a failed start never does.
        if (error == QProcess::FailedToStart)
            finish(false, -1);
    });
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process] { process->kill(); });
    timer->start(timeout);
    process->start();
}

ProcessResult QtProcessLauncher::runToEnd(const ProcessCommand& command, std::chrono::milliseconds timeout)
{
    QProcess process;
    prepare(process, command);
    const QDeadlineTimer deadline(timeout);
    process.start();
    if (!process.waitForStarted(int(deadline.remainingTime())))
        return {};
    if (!process.waitForFinished(int(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return ProcessResult { process.exitStatus() == QProcess::NormalExit, process.exitCode(),
                           process.readAllStandardOutput().left(outputCap) };
}
