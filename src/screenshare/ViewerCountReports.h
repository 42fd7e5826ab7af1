#pragma once

// A server's viewer counts on their way to its onViewerChange callback. Counts are worked out on
// connection threads and handed to the main executor outside every engine lock, so two of them can
// reach the executor in the other order than they were worked out: a viewer leaving just before a
// restart could otherwise report 0 after the next session's first viewer reported 1. Each count
// carries a stamp taken where it was worked out, and one older than a count already delivered is
// dropped, so the last count the callback hears is always the newest.

#include "screenshare/Executor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace screenshare {

class ViewerCountReports {
public:
    explicit ViewerCountReports(Executor executor) : executor_(std::move(executor)) {}

    void setCallback(std::function<void(int)> callback);
    // Taken under the lock that guards the count, together with the count.
    uint64_t stamp() { return ++lastStamp_; }
    // Called outside every engine lock: the callback gets the count on the main executor unless a
    // newer count got there first.
    void report(int count, uint64_t stamp);

private:
    Executor executor_;
    std::atomic<uint64_t> lastStamp_{0};
    std::mutex mutex_; // guards callback_ and delivered_
    std::function<void(int)> callback_;
    uint64_t delivered_ = 0;
};

} // namespace screenshare
