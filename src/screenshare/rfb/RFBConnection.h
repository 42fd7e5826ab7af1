#pragma once

// One viewer of the RFB server: its reader thread runs the handshake, VNC authentication and the
// client messages; after ServerInit a sender thread of its own answers update requests, and is the
// only writer of the socket from then on.

#include "screenshare/Frame.h"
#include "screenshare/rfb/PixelFormat.h"
#include "screenshare/rfb/RFBUpdateEncoder.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace screenshare {

// A connection is a part of its server, not a user of it: it waits on the server's frame under the
// server's lock and drives its input sink and viewer counts (ScreenServer befriends it), so the two
// include each other. StreamClient and StreamServer are built the same way.
class ScreenServer;

class RFBConnection : public std::enable_shared_from_this<RFBConnection> {
public:
    // Takes ownership of the socket, which it closes when the last of its threads lets go of it.
    RFBConnection(int fd, ScreenServer& server, uint64_t generation);
    ~RFBConnection();

    // The whole session on the calling thread; returns when it has ended (socket shut down, sender
    // ended or given up on, viewer counted down).
    void run();

    // Answers a pending update request with what changed in the frame (same size as the viewer's
    // framebuffer). False when a write failed.
    bool sendUpdate(const FramePtr& frame);

private:
    bool handshake();
    FramePtr waitForFirstFrame();
    void readClientMessages();
    void sendLoop();
    // False when a write failed.
    bool serveUpdates();
    bool send(const std::vector<uint8_t>& bytes);

    int fd_;
    ScreenServer& server_;
    uint64_t generation_;
    bool viewOnly_ = false;

    // Set by the reader, read by the sender.
    std::mutex stateMutex_;
    bool useZRLE_ = false;
    PixelFormat pixelFormat_;
    bool pendingRequest_ = false;
    bool pendingFull_ = true;
    bool forgetLastSent_ = false;
    uint64_t stateSerial_ = 0; // counts the reader's changes, so the sender never clears a newer one
    std::atomic<bool> wake_{false};  // the reader has news for the sender
    std::atomic<bool> ended_{false}; // the session is over

    // Sender thread only.
    int lastW_ = 0, lastH_ = 0;
    RFBUpdateEncoder encoder_;
    std::unique_ptr<PixelConverter> converter_;
    uint64_t seenFrameSeq_ = 0;
    std::thread sender_;
    std::future<void> senderDone_;
};

} // namespace screenshare
