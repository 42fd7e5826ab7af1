#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

// A scheduled piece of work on the main thread. Destroying the handle cancels it, so an owner's
// timers can never call into it after it is gone.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    // False once cancelled, and for a single-shot timer once it has fired.
    virtual bool isActive() const = 0;
};

// The one source of time and timers for the model and the shell, so tests can run them on a virtual
// clock. Timers fire on the main thread; an action may cancel its own or any other timer.
class Scheduler {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<TimerHandle> singleShot(Duration delay, std::function<void()> action) = 0;
    // First fires one period after the call, never at once.
    virtual std::unique_ptr<TimerHandle> repeating(Duration period, std::function<void()> action) = 0;
};

// Wall-clock time and QTimers of the thread that creates them (the main thread).
class QtScheduler final : public Scheduler {
public:
    QDateTime now() const override;
    std::unique_ptr<TimerHandle> singleShot(Duration delay, std::function<void()> action) override;
    std::unique_ptr<TimerHandle> repeating(Duration period, std::function<void()> action) override;
};
