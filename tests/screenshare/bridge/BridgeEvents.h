#pragma once

// What an RFBBridge reported through its callbacks, which run on the bridge's reader thread. Declare
// it before the bridge it is attached to: the bridge's destructor joins that thread, so the recorder
// (its lock and condition variable included) must outlive the bridge.

#include "screenshare/bridge/RFBBridge.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bridgetest {

class BridgeEvents {
public:
    // Sets the bridge's callbacks; call before bridge.start().
    void attach(screenshare::RFBBridge& bridge)
    {
        bridge.onReady = [this](int w, int h) {
            std::lock_guard guard(lock_);
            ready_ = {w, h};
            changed_.notify_all();
        };
        bridge.onClosed = [this](const std::string& message) {
            std::lock_guard guard(lock_);
            closed_.push_back(message);
            changed_.notify_all();
        };
    }

    // The first close message, or "<not closed>" when none came within the bound.
    std::string waitClosed()
    {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, kBound, [&] { return !closed_.empty(); });
        return closed_.empty() ? "<not closed>" : closed_.front();
    }

    // True once the bridge is ready; false when it closed first or the bound passed.
    bool waitReady()
    {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, kBound, [&] { return ready_.has_value() || !closed_.empty(); });
        return ready_.has_value();
    }

    std::optional<std::pair<int, int>> readySize()
    {
        std::lock_guard guard(lock_);
        return ready_;
    }

    std::vector<std::string> closedMessages()
    {
        std::lock_guard guard(lock_);
        return closed_;
    }

private:
    // The bound of orvytest::waitFor: generous for a busy machine or a sanitizer build.
    static constexpr std::chrono::seconds kBound{20};

    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<std::pair<int, int>> ready_;
    std::vector<std::string> closed_;
};

} // namespace bridgetest
