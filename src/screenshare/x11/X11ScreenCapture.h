#pragma once

// Capture of the primary output on X11. All X work happens on the capture's serial queue: a start
// connects and checks the display; from then on the output is grabbed only when DAMAGE reports a
// change or the pointer moved (the first frame always comes), at most once per minFrameInterval.
// A change is read the moment the X server reports it (XEventWatcher), so a key press after a
// quiet spell shows within milliseconds; a tick every minFrameInterval looks at the pointer.

#include "screenshare/EngineSettings.h"
#include "screenshare/ScreenCapture.h"
#include "screenshare/SerialQueue.h"

#include <memory>
#include <mutex>

namespace screenshare::x11 {

class X11ScreenCapture : public ScreenCapture {
public:
    explicit X11ScreenCapture(CaptureSettings settings = {});
    ~X11ScreenCapture() override;

    void setOnFrame(FrameHandler handler) override;
    void start() override;
    void stop() override;

private:
    struct Session;
    void startOnQueue(uint64_t generation);
    void tick();
    void readEvents(bool fromConnection);
    void tickAgainAt(std::chrono::steady_clock::time_point due);
    void endSession();

    CaptureSettings settings_;
    std::mutex mutex_; // guards the fields below
    FrameHandler onFrame_;
    bool running_ = false, starting_ = false;
    uint64_t generation_ = 0; // a start or stop makes earlier queued starts void
    // Touched on the queue only.
    std::unique_ptr<Session> session_;
    SerialQueue::TaskId tickTask_ = 0;
    // Last: destroyed (and joined) first, so no task runs on a half-destroyed object.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace screenshare::x11
