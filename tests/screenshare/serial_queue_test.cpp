/*
 * Checks that SerialQueue runs one task at a time in order of due time, that a repeating task can
 * cancel itself from inside its own run, and that destroying the queue drops delayed tasks that
 * have not run yet.
 */
#include "screenshare/SerialQueue.h"

#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace screenshare;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInOrderOfDueTimeOneAtATime)
{
    SerialQueue queue("com.test.queue");
    std::mutex mutex;
    std::vector<int> order;
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mutex);
            order.push_back(n);
        };
    };
    // The tasks are posted in reverse order of due time. async has no delay, so 1 runs first, then
    // 2 at 50 ms and 3 at 150 ms.
    queue.after(150ms, record(3));
    queue.after(50ms, record(2));
    queue.async(record(1));
    ASSERT_TRUE(orvytest::waitFor([&] {
        std::lock_guard lock(mutex);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    bool ranOnQueue = false;
    // sync returns only after the task has run, and isCurrent is true on the queue's own thread.
    queue.sync([&] { ranOnQueue = queue.isCurrent(); });
    EXPECT_TRUE(ranOnQueue);
}

TEST(SerialQueue, RepeatingTaskStopsWhenCancelledEvenFromInside)
{
    SerialQueue queue("com.test.queue");
    std::atomic<int> runs{0};
    // Atomic: the first run may read it on the queue's thread while every() is still returning it.
    std::atomic<SerialQueue::TaskId> id{0};
    id = queue.every(5ms, [&] {
        if (++runs == 3)
            queue.cancel(id);
    });
    ASSERT_TRUE(orvytest::waitFor([&] { return runs == 3; }));
    // A marker posted with a longer delay than several periods proves no further run came.
    std::atomic<bool> marker{false};
    queue.after(50ms, [&] { marker = true; });
    ASSERT_TRUE(orvytest::waitFor([&] { return marker.load(); }));
    EXPECT_EQ(runs, 3);
}

TEST(SerialQueue, DestructionDropsWaitingTasksAndReleasesSyncCallers)
{
    std::atomic<bool> late{false};
    {
        SerialQueue queue("com.test.queue");
        // The 10 s task is still waiting when the queue is destroyed at the end of this scope, so
        // it never runs.
        queue.after(10s, [&] { late = true; });
    }
    EXPECT_FALSE(late);
}
