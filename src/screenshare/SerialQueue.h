#pragma once

// A serial queue on one thread of its own: tasks run one at a time in the order they become due.
// Immediate, delayed and repeating tasks share the queue, so a repeating task never overlaps with
// itself or with anything else posted here.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace screenshare {

class SerialQueue {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;
    using TaskId = uint64_t;

    // label: reverse-DNS name ("com.corvane.orvysupport.capture"); its last part names the thread.
    explicit SerialQueue(std::string label);
    // Cancels what is still waiting, lets a running task finish and joins the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    TaskId async(Task task);
    TaskId after(Clock::duration delay, Task task);
    // First run one period from now, then every period (measured from each run's start).
    TaskId every(Clock::duration period, Task task);
    // After cancel returns, the task does not start again; a run already under way on the queue's
    // thread finishes (cancel from inside the task itself is fine).
    void cancel(TaskId id);
    // Runs the task on the queue and waits for it; runs it in place when called on the queue itself.
    void sync(const Task& task);
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Entry {
        TaskId id;
        Clock::duration period; // zero: runs once
        Task task;
    };
    TaskId schedule(Clock::time_point due, Clock::duration period, Task task);
    void loop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Entry> due_;
    TaskId nextId_ = 1;
    bool quitting_ = false;
    std::thread thread_;
};

} // namespace screenshare
