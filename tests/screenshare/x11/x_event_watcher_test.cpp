// The watcher that wakes the capture when the X server sends something, on a pipe standing in for
// the connection.
#include "screenshare/SerialQueue.h"
#include "screenshare/x11/XEventWatcher.h"

#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <future>

using namespace screenshare;
using namespace std::chrono_literals;

namespace {
struct Pipe {
    int fds[2];
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() { ::close(fds[0]), ::close(fds[1]); }
    void send(const char* text) { EXPECT_GT(::write(fds[1], text, strlen(text)), 0); }
    std::string drain()
    {
        std::string got;
        char buffer[64];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, size_t(n));
        return got;
    }
};
} // namespace

TEST(XEventWatcher, DataOnTheConnectionIsReadOnTheQueueEachTimeItComes)
{
    Pipe connection;
    SerialQueue queue("com.corvane.orvysupport.test");
    std::mutex mutex;
    std::string read;
    std::atomic<bool> onQueue{true};
    x11::XEventWatcher watcher(connection.fds[0], queue, [&] {
        onQueue = onQueue && queue.isCurrent();
        std::lock_guard lock(mutex);
        read += connection.drain();
    });
    auto readSoFar = [&] {
        std::lock_guard lock(mutex);
        return read;
    };
    connection.send("a");
    ASSERT_TRUE(orvytest::waitFor([&] { return readSoFar() == "a"; }));
    connection.send("bc");
    ASSERT_TRUE(orvytest::waitFor([&] { return readSoFar() == "abc"; }));
    EXPECT_TRUE(onQueue);
}

TEST(XEventWatcher, StopsWhileItsReadStillWaitsInTheQueueAndFromTheQueueItself)
{
    Pipe connection;
    SerialQueue queue("com.corvane.orvysupport.test");
    // The queue is busy: the watcher's read cannot run yet, and the watcher waits for it.
    std::promise<void> release;
    queue.async([gate = release.get_future().share()] { gate.wait(); });
    std::atomic<int> reads{0};
    auto watcher = std::make_unique<x11::XEventWatcher>(connection.fds[0], queue, [&] {
        ++reads;
        connection.drain();
    });
    connection.send("x");
    // Ended on the queue's own thread, behind the busy task (as the capture ends its session).
    std::atomic<bool> ended{false};
    queue.async([&] {
        watcher.reset();
        ended = true;
    });
    release.set_value();
    ASSERT_TRUE(orvytest::waitFor([&] { return ended.load(); }));
    // The read that was queued still runs harmlessly after the watcher has gone.
    queue.sync([] {});
    EXPECT_LE(reads.load(), 1);
}
