#pragma once

// Stand-ins for the engine's edges: a main-thread executor the test pumps, and a capture that
// delivers the frames the test hands it.

#include "screenshare/Executor.h"
#include "screenshare/ScreenCapture.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace enginetest {

class ManualExecutor {
public:
    screenshare::Executor executor()
    {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        };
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
    std::deque<std::function<void()>> queue_;
};

class FakeCapture : public screenshare::ScreenCapture {
public:
    void setOnFrame(FrameHandler handler) override
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void start() override { ++starts; }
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

private:
    std::mutex mutex_;
    FrameHandler handler_;
};

} // namespace enginetest
