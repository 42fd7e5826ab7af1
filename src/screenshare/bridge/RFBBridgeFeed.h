#pragma once

// Bridge mode's pictures and input: the stream server's feed from the system's screen-sharing service
// through the RFB client. It starts a bridge, sizes the stream from the bridge's framebuffer once the
// bridge is ready, renders the framebuffer into a frame buffer on a timer whenever it changed (or a key
// frame is due) and someone watches, forwards the controlling viewer's pointer and keys, and after a
// failure starts a new bridge: 2 s after each of the first 29 consecutive failures, 6 s after later
// ones, counting again from 1 after every successful connection.
//
// Everything except pointer() and key() runs on the stream server's capture queue, the bridge's
// callbacks included (they hop there from the bridge's reader thread).

#include "screenshare/Frame.h"
#include "screenshare/SerialQueue.h"
#include "screenshare/bridge/ListenerOwners.h"
#include "screenshare/bridge/RFBBridge.h"
#include "screenshare/stream/StreamServer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace screenshare {

struct BridgeFeedSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5900;
    // The users whose listener on the service port may be given the password.
    std::vector<uid_t> expectedOwners = defaultServiceOwners();
    // How long a write may wait for a service that does not read before its session is ended.
    std::chrono::milliseconds writeTimeout = RFBBridge::kWriteTimeout;
    std::chrono::milliseconds shortRetryDelay{2000};
    std::chrono::milliseconds longRetryDelay{6000};
    // Consecutive failures that wait shortRetryDelay; later ones wait longRetryDelay.
    int shortRetries = 29;
    // The main display's size in points (pixels under X11); {0, 0} when there is none, and then the
    // stream takes the framebuffer's size.
    std::function<std::pair<int, int>()> mainDisplaySize;
    // Runs the retry on the capture queue after the delay. Empty: the capture queue's own timer.
    // Tests put a clock of their own here.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> retry)> scheduleRetry;
};

// The stream's source size for a framebuffer fw x fh and a main display dw x dh: the display's size
// when the framebuffer is at least as large and has the same shape (aspect ratios within 0.02), so a
// framebuffer in native pixels of a display with two pixels per point streams at the point size; the
// framebuffer's size otherwise.
std::pair<int, int> bridgeLogicalSize(int fw, int fh, int dw, int dh);

// The frame timer's period: 1 / max(fps, 5) seconds.
std::chrono::microseconds bridgeTickPeriod(int fps);

// The delay before the next attempt after the n-th consecutive failure.
std::chrono::milliseconds bridgeRetryDelay(int failures, const BridgeFeedSettings& settings);

class RFBBridgeFeed : public StreamBridgeFeed {
public:
    RFBBridgeFeed(StreamServer& server, std::string vncPassword, BridgeFeedSettings settings);
    ~RFBBridgeFeed() override;

    void start() override;
    void stop() override;
    void reconfigured() override;
    void pointer(std::uint8_t mask, int x, int y) override;
    void key(std::uint32_t keysym, bool down) override;

    // Consecutive failed attempts (capture queue).
    int retries() const { return bridgeRetries_; }

private:
    void startBridgeCapture();
    void bridgeReady(int fw, int fh);
    void bridgeClosed(const std::string& message);
    void setupPool();
    void startBridgeTimer();
    void cancelBridgeTimer();
    void tick();
    std::shared_ptr<RFBBridge> currentBridge() const;
    std::shared_ptr<RFBBridge> takeBridge();
    // Work for the capture queue (or a timer there) that holds the feed weakly: it runs with the
    // feed held, or not at all once the feed is gone.
    static std::function<void()> whileAlive(std::weak_ptr<StreamBridgeFeed> weak,
                                            std::function<void(RFBBridgeFeed&)> work);

    StreamServer& server_;
    const std::string vncPassword_;
    BridgeFeedSettings settings_;

    mutable std::mutex bridgeMutex_; // pointer() and key() come from client threads
    std::shared_ptr<RFBBridge> bridge_;
    std::atomic<int> bridgeFbW_{0}, bridgeFbH_{0};

    // Capture queue only.
    bool stopped_ = false;
    int bridgeRetries_ = 0;
    Frame pool_; // the one frame buffer, at the encoded size; submitFrame encodes it before returning
    SerialQueue::TaskId timer_ = 0;
};

// The stream server's factory of bridge feeds (StreamServerParts::makeBridgeFeed).
std::function<std::unique_ptr<StreamBridgeFeed>(StreamServer&, const std::string&)>
rfbBridgeFeedFactory(BridgeFeedSettings settings = {});

} // namespace screenshare
