/*
 * Keeps timers as shared entries and fires them only inside advance(), which repeatedly picks the
 * earliest active entry, sets the clock to its due time and runs its action. Handles share each
 * entry, so cancelling only marks it inactive and advance sweeps it out.
 */
#include "VirtualScheduler.h"

#include <algorithm>

struct VirtualScheduler::Entry {
    QDateTime due;
    Duration period; // zero for a single-shot timer
    // Creation order, which breaks ties between equal due times.
    std::uint64_t sequence;
    std::function<void()> action;
    bool active = true;
};

namespace {

class VirtualTimerHandle final : public TimerHandle {
public:
    explicit VirtualTimerHandle(std::shared_ptr<VirtualScheduler::Entry> entry)
        : entry_(std::move(entry))
    {
    }
    // Dropping the handle cancels, so a timer fires only while its handle is kept.
    ~VirtualTimerHandle() override { cancel(); }
    void cancel() override { entry_->active = false; }
    bool isActive() const override { return entry_->active; }

private:
    std::shared_ptr<VirtualScheduler::Entry> entry_;
};

} // namespace

VirtualScheduler::VirtualScheduler(QDateTime start)
    : now_(std::move(start))
{
}

std::unique_ptr<TimerHandle> VirtualScheduler::singleShot(Duration delay, std::function<void()> action)
{
    return add(delay, Duration::zero(), std::move(action));
}

std::unique_ptr<TimerHandle> VirtualScheduler::repeating(Duration period, std::function<void()> action)
{
    // A period of zero would fire forever at one instant.
    return add(period, std::max(period, Duration(1)), std::move(action));
}

std::unique_ptr<TimerHandle> VirtualScheduler::add(Duration delay, Duration period, std::function<void()> action)
{
    // Negative delays clamp to zero, so such a timer fires even on advance(0).
    auto entry = std::make_shared<Entry>(
        Entry { now_.addMSecs(std::max<qint64>(0, delay.count())), period, nextSequence_++, std::move(action) });
    entries_.push_back(entry);
    return std::make_unique<VirtualTimerHandle>(entry);
}

void VirtualScheduler::advance(Duration duration)
{
    const QDateTime target = now_.addMSecs(duration.count());
    while (true) {
        // Swept on every pass because an action may cancel other timers.
        std::erase_if(entries_, [](const auto& e) { return !e->active; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == entries_.end() || (*next)->due > target)
            break;
        auto entry = *next; // kept alive while its action runs, even if the handle goes
        now_ = entry->due;
        // Marked inactive before the action runs, so the action sees isActive() false and may set
        // up a new timer.
        if (entry->period == Duration::zero()) {
            entry->active = false;
        } else {
            // With a period of 30000 ms started at 10:00, advance(100000 ms) fires at 10:00:30,
            // 10:01:00 and 10:01:30, then stops because the next due time, 10:02:00, is past the
            // target.
            entry->due = entry->due.addMSecs(entry->period.count());
        }
        entry->action();
    }
    now_ = target;
}

int VirtualScheduler::activeTimers() const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->active; }));
}
