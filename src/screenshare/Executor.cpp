/*
 * Holds the installed executor under a mutex; mainExecutor hands out a copy, so work runs outside
 * the lock, and without one installed it returns a function that runs work at once on the caller.
 */
#include "screenshare/Executor.h"

#include <mutex>

namespace screenshare {

namespace {
std::mutex executorMutex;
Executor& installedExecutor()
{
    static Executor executor;
    return executor;
}
} // namespace

void setMainExecutor(Executor executor)
{
    std::lock_guard lock(executorMutex);
    installedExecutor() = std::move(executor);
}

Executor mainExecutor()
{
    std::lock_guard lock(executorMutex);
    if (installedExecutor())
        return installedExecutor();
    return [](std::function<void()> work) { work(); };
}

} // namespace screenshare
