#pragma once

// Stand-ins for the engine's edges: a main-thread executor the test pumps, a capture that delivers
// the frames the test hands it, and a log that keeps the engine's lines.

#include "screenshare/EngineLog.h"
#include "screenshare/Executor.h"
#include "screenshare/Frame.h"
#include "screenshare/ScreenCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

// The engine's log lines while it lives; the previous sink is back when it goes. Declared before
// the servers a test makes, it outlives them and keeps what their teardown logs.
class LogCapture {
public:
    LogCapture()
        : previous_(screenshare::setLogSink([this](const std::string& line) {
              std::lock_guard lock(mutex_);
              lines_.push_back(line);
          }))
    {
    }
    ~LogCapture() { screenshare::setLogSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line)
    {
        std::lock_guard lock(mutex_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    std::size_t countStartingWith(const std::string& prefix)
    {
        std::lock_guard lock(mutex_);
        return std::size_t(std::count_if(lines_.begin(), lines_.end(),
                                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    screenshare::LogSink previous_;
};

class ManualExecutor {
public:
    screenshare::Executor executor()
    {
        return [this](std::function<void()> work) {
            std::unique_lock lock(mutex_);
            const bool held = holdNext_;
            if (held) {
                holdNext_ = false;
                holding_ = true;
                changed_.notify_all();
                // Bounded, so a failed test cannot leave the thread waiting for ever.
                changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !holding_; });
                holding_ = false;
            }
            queue_.push_back(std::move(work));
            if (held) {
                heldQueued_ = true;
                changed_.notify_all();
            }
        };
    }

    // The next hand-over waits, on the thread that makes it, until releaseHeld(): work that thread
    // worked out earlier then reaches the queue after work of other threads, as it does when the
    // thread is preempted at that point.
    void holdNext()
    {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
    }
    // True once a hand-over is being held.
    bool waitHeld()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_; });
    }
    // Lets the held hand-over go on; true once its work is queued.
    bool releaseHeld()
    {
        std::unique_lock lock(mutex_);
        holding_ = false;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return heldQueued_; });
    }
    // Runs what is queued now (and what that queues in turn); returns how many ran.
    int pump()
    {
        int ran = 0;
        while (true) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty())
                    return ran;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
            ++ran;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool holdNext_ = false;
    bool holding_ = false;
    bool heldQueued_ = false;
};

// A test seam's hook that holds the first thread to reach it after arm() until release(), so that a
// test can bring about an interleaving that otherwise needs luck. Bounded, and released when it goes,
// so a failing test never leaves a thread waiting. Declare it before what calls its hook.
class Pause {
public:
    ~Pause() { release(); }

    std::function<void()> hook()
    {
        return [this] {
            std::unique_lock lock(mutex_);
            if (!armed_)
                return;
            armed_ = false;
            reached_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        };
    }
    void arm()
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // True once a thread is held.
    bool waitReached()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reached_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false, reached_ = false, released_ = false;
};

// A frame of random pixels: what costs an encoder the most time and bytes.
inline screenshare::FramePtr noiseFrame(int width, int height, unsigned seed)
{
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
    for (auto& byte : bgra)
        byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return screenshare::makeFrame(width, height, std::move(bgra));
}

class FakeCapture : public screenshare::ScreenCapture {
public:
    ~FakeCapture() override
    {
        if (onGone)
            onGone();
    }
    void setOnFrame(FrameHandler handler) override
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void start() override
    {
        ++starts;
        if (onStart)
            onStart();
    }
    void stop() override { ++stops; }
    void deliver(screenshare::FramePtr frame)
    {
        FrameHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        if (handler)
            handler(std::move(frame));
    }

    std::atomic<int> starts{0}, stops{0};
    std::function<void()> onStart; // set before the capture is handed out
    std::function<void()> onGone;  // likewise

private:
    std::mutex mutex_;
    FrameHandler handler_;
};

} // namespace enginetest
