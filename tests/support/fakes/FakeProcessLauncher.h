/*
 * Fake launcher that logs detached starts and holds each run's callback until the test answers it,
 * oldest first, with finishRun or failRun.
 */
#pragma once

#include "platform/ProcessLauncher.h"

#include <vector>

// Records every start; runs wait until the test answers them with finishRun().
class FakeProcessLauncher : public ProcessLauncher {
public:
    struct Run {
        ProcessCommand command;
        std::function<void(const ProcessResult&)> done;
    };

    bool startDetached(const ProcessCommand& command) override
    {
        detached.push_back(command);
        return startSucceeds;
    }
    void run(const ProcessCommand& command, std::chrono::milliseconds, std::function<void(const ProcessResult&)> done) override
    {
        runs.push_back({command, std::move(done)});
    }
    // Answers the oldest unanswered run.
    void finishRun(int exitCode, QByteArray output)
    {
        // at throws std::out_of_range when no run is waiting. Moving the run out keeps the
        // callback valid even if it starts another run and runs reallocates.
        Run run = std::move(runs.at(answered++));
        run.done(ProcessResult{true, exitCode, std::move(output)});
    }
    void failRun()
    {
        Run run = std::move(runs.at(answered++));
        run.done(ProcessResult{});
    }
    bool hasUnansweredRun() const { return answered < runs.size(); }

    bool startSucceeds = true;
    std::vector<ProcessCommand> detached;
    std::vector<Run> runs;
    size_t answered = 0;
};
