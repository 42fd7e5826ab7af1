#pragma once

#include "platform/Scheduler.h"

#include <cstdint>
#include <memory>
#include <vector>

// A scheduler on virtual time: nothing fires until the test advances the clock, and then every due
// timer fires in order of its due time (ties in order of creation), with the clock set to that time.
class VirtualScheduler final : public Scheduler {
public:
    // The clock starts at a fixed date so tests are repeatable.
    explicit VirtualScheduler(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));

    QDateTime now() const override { return now_; }
    std::unique_ptr<TimerHandle> singleShot(Duration delay, std::function<void()> action) override;
    std::unique_ptr<TimerHandle> repeating(Duration period, std::function<void()> action) override;

    // Moves the clock forward, firing what falls due on the way (also timers that those firings set up).
    void advance(Duration duration);
    // Timers that are still waiting to fire.
    int activeTimers() const;

    struct Entry;

private:
    std::unique_ptr<TimerHandle> add(Duration delay, Duration period, std::function<void()> action);

    QDateTime now_;
    std::uint64_t nextSequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};
