/*
 * Runs each report on the executor and drops any count whose stamp is older than the last one
 * delivered; the callback runs outside mutex_.
 */
#include "screenshare/ViewerCountReports.h"

namespace screenshare {

void ViewerCountReports::setCallback(std::function<void(int)> callback)
{
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

void ViewerCountReports::report(int count, uint64_t stamp)
{
    executor_([this, count, stamp] {
        std::function<void(int)> callback;
        {
            std::lock_guard lock(mutex_);
            if (stamp < delivered_)
                return; // worked out before a count the callback already has
            delivered_ = stamp;
            // The callback is copied under the lock, so setCallback can replace it while the copy
            // runs.
            callback = callback_;
        }
        if (callback)
            callback(count);
    });
}

} // namespace screenshare
