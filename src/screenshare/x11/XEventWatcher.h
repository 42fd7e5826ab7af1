#pragma once

// A thread that sleeps until the X server sends something on a connection, then has the capture's
// queue read it. The capture sees a change the moment DAMAGE reports it, without waking up
// hundreds of times a second to look.

#include "screenshare/SerialQueue.h"

#include <functional>
#include <memory>
#include <thread>

namespace screenshare::x11 {

class XEventWatcher {
public:
    // `read` runs on the queue each time the connection has data; the watcher waits for it to finish
    // before it watches again, so `read` must take the data off the connection (xcb_poll_for_event
    // does), or it is called again at once.
    XEventWatcher(int connectionFd, SerialQueue& queue, std::function<void()> read);
    // Stops and joins the thread; may be called on the queue's own thread.
    ~XEventWatcher();
    XEventWatcher(const XEventWatcher&) = delete;
    XEventWatcher& operator=(const XEventWatcher&) = delete;

private:
    struct Handshake;
    void watch(int connectionFd, SerialQueue& queue, std::function<void()> read);

    std::shared_ptr<Handshake> handshake_;
    int wakeFd_ = -1;
    std::thread thread_;
};

} // namespace screenshare::x11
