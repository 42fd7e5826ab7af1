/*
 * Runs tasks on one dedicated thread in order of their due time. schedule puts each task into a
 * multimap keyed by due time under the mutex and wakes the loop, which sleeps until the earliest
 * entry is due, re-queues a repeating one, and runs it with the lock released. async, after and
 * every are thin front ends over schedule, and sync posts through async and then waits on a
 * promise. The destructor sets quitting_ and clears the map, and from then on schedule refuses
 * tasks by returning id 0.
 */
#include "screenshare/SerialQueue.h"

#include "screenshare/Socket.h"

#include <future>

namespace screenshare {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label))
{
    // The thread takes the label's last dot-separated part, so "a.b.capture" gives "capture"; a
    // label with no dot is used whole.
    auto dot = label_.rfind('.');
    std::string threadName = dot == std::string::npos ? label_ : label_.substr(dot + 1);
    thread_ = std::thread([this, threadName] {
        setCurrentThreadName(threadName);
        loop();
    });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        due_.clear();
    }
    wake_.notify_all();
    // A thread cannot join itself, so when the destructor runs inside one of the queue's own tasks
    // the thread is detached instead.
    if (isCurrent())
        thread_.detach();
    else
        thread_.join();
}

SerialQueue::TaskId SerialQueue::schedule(Clock::time_point due, Clock::duration period, Task task)
{
    TaskId id;
    {
        std::lock_guard lock(mutex_);
        // Ids start at 1 and only grow, so 0 can tell the caller that the task was refused.
        if (quitting_)
            return 0;
        id = nextId_++;
        due_.emplace(due, Entry{id, period, std::move(task)});
    }
    wake_.notify_all();
    return id;
}

SerialQueue::TaskId SerialQueue::async(Task task)
{
    return schedule(Clock::now(), Clock::duration::zero(), std::move(task));
}

SerialQueue::TaskId SerialQueue::after(Clock::duration delay, Task task)
{
    return schedule(Clock::now() + delay, Clock::duration::zero(), std::move(task));
}

SerialQueue::TaskId SerialQueue::every(Clock::duration period, Task task)
{
    // A zero period would mark the entry as run-once, so it becomes 1 ms and every() always
    // repeats.
    if (period <= Clock::duration::zero())
        period = std::chrono::milliseconds(1);
    return schedule(Clock::now() + period, period, std::move(task));
}

void SerialQueue::cancel(TaskId id)
{
    std::lock_guard lock(mutex_);
    // The search is linear because the map is keyed by due time, not id; an unknown id, or one
    // that already ran once, changes nothing.
    for (auto it = due_.begin(); it != due_.end(); ++it) {
        if (it->second.id == id) {
            due_.erase(it);
            return;
        }
    }
}

void SerialQueue::sync(const Task& task)
{
    // Waiting on the queue's own thread would never end, since the posted task could only start
    // after the current one returns.
    if (isCurrent()) {
        task();
        return;
    }
    // The promise lives in the task: when the queue drops the task unrun (it is going away), the
    // promise goes with it and the wait ends all the same.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    if (async([&task, done] {
            task();
            done->set_value();
        }) == 0)
        return;
    finished.wait();
}

void SerialQueue::loop()
{
    std::unique_lock lock(mutex_);
    while (!quitting_) {
        if (due_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto first = due_.begin();
        auto when = first->first;
        if (when > Clock::now()) {
            // wait_until also ends early when schedule adds a task; the loop then re-reads the
            // earliest entry either way.
            wake_.wait_until(lock, when);
            continue;
        }
        Entry entry = std::move(first->second);
        due_.erase(first);
        // The next run is due one period after this one was due, or one period from now if that
        // moment has already passed, so a late loop skips missed runs instead of running them back
        // to back. With period 10 ms, due at 100 and now at 115, 110 has passed, so the next run
        // is due at 125.
        if (entry.period > Clock::duration::zero()) {
            // Re-queued before it runs so that cancel() from inside the task finds and removes it.
            due_.emplace(when + entry.period < Clock::now() ? Clock::now() + entry.period : when + entry.period,
                         Entry{entry.id, entry.period, entry.task});
        }
        // The lock is released while the task runs, so the task can schedule or cancel on this
        // queue without blocking itself.
        lock.unlock();
        entry.task();
        lock.lock();
    }
}

} // namespace screenshare
