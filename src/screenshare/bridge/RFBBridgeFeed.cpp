#include "screenshare/bridge/RFBBridgeFeed.h"

#include "screenshare/EngineLog.h"

#include <algorithm>
#include <cmath>

namespace screenshare {

std::pair<int, int> bridgeLogicalSize(int fw, int fh, int dw, int dh)
{
    if (fw >= dw && fh >= dh && dw > 0 && dh > 0 && fh > 0
        && std::abs(double(dw) / double(dh) - double(fw) / double(fh)) <= 0.02)
        return {dw, dh};
    return {fw, fh};
}

std::chrono::microseconds bridgeTickPeriod(int fps)
{
    return std::chrono::microseconds(1'000'000 / std::max(fps, 5));
}

std::chrono::milliseconds bridgeRetryDelay(int failures, const BridgeFeedSettings& settings)
{
    return failures <= settings.shortRetries ? settings.shortRetryDelay : settings.longRetryDelay;
}

RFBBridgeFeed::RFBBridgeFeed(StreamServer& server, std::string vncPassword, BridgeFeedSettings settings)
    : server_(server), vncPassword_(std::move(vncPassword)), settings_(std::move(settings))
{
}

RFBBridgeFeed::~RFBBridgeFeed()
{
    if (auto bridge = takeBridge())
        bridge->stop();
}

std::function<void()> RFBBridgeFeed::whileAlive(std::weak_ptr<StreamBridgeFeed> weak,
                                                std::function<void(RFBBridgeFeed&)> work)
{
    return [weak = std::move(weak), work = std::move(work)] {
        if (auto feed = weak.lock())
            work(static_cast<RFBBridgeFeed&>(*feed));
    };
}

std::shared_ptr<RFBBridge> RFBBridgeFeed::currentBridge() const
{
    std::lock_guard guard(bridgeMutex_);
    return bridge_;
}

std::shared_ptr<RFBBridge> RFBBridgeFeed::takeBridge()
{
    std::lock_guard guard(bridgeMutex_);
    return std::exchange(bridge_, nullptr);
}

void RFBBridgeFeed::start()
{
    startBridgeCapture();
}

void RFBBridgeFeed::startBridgeCapture()
{
    if (stopped_ || !server_.isRunning() || !server_.isBridge())
        return;
    auto bridge = std::make_shared<RFBBridge>(settings_.host, settings_.port, vncPassword_, settings_.expectedOwners,
                                              settings_.writeTimeout);
    // The bridge's reader thread may outlive the feed (a client thread can hold the bridge a moment
    // longer): its callbacks touch nothing of the feed's but the capture queue, which the server
    // keeps until every client thread has ended.
    SerialQueue* queue = &server_.captureQueue();
    // A resized framebuffer sizes the stream anew, as the first one did: new encoded size, encoder,
    // key frame, frame buffer and pointer mapping.
    auto sized = [queue, weak = weak_from_this()](int fw, int fh) {
        queue->async(whileAlive(weak, [fw, fh](RFBBridgeFeed& feed) { feed.bridgeReady(fw, fh); }));
    };
    bridge->onReady = sized;
    bridge->onResized = sized;
    bridge->onClosed = [queue, weak = weak_from_this()](const std::string& message) {
        queue->async(whileAlive(weak, [message](RFBBridgeFeed& feed) { feed.bridgeClosed(message); }));
    };
    std::shared_ptr<RFBBridge> previous;
    {
        std::lock_guard guard(bridgeMutex_);
        previous = std::exchange(bridge_, bridge);
    }
    previous.reset(); // its reader thread has ended (it reported its close) or ends now
    bridge->start();
}

void RFBBridgeFeed::bridgeReady(int fw, int fh)
{
    if (stopped_)
        return;
    bridgeFbW_ = fw;
    bridgeFbH_ = fh;
    auto [dw, dh] = settings_.mainDisplaySize ? settings_.mainDisplaySize() : std::pair<int, int>{0, 0};
    auto [logicalW, logicalH] = bridgeLogicalSize(fw, fh, dw, dh);
    server_.setSourceSize(logicalW, logicalH); // encoded size, encoder (and so a key frame)
    setupPool();
    bridgeRetries_ = 0;
    engineLogf("%sframebuffer %dx%d, encoding %dx%d at %d fps", kLogBridge, fw, fh, server_.width(), server_.height(),
               server_.fps());
    startBridgeTimer();
}

void RFBBridgeFeed::bridgeClosed(const std::string& message)
{
    cancelBridgeTimer();
    if (stopped_ || !server_.isRunning() || !server_.isBridge())
        return; // a stopped server does not retry
    ++bridgeRetries_;
    std::chrono::milliseconds delay = bridgeRetryDelay(bridgeRetries_, settings_);
    engineLogf("%s%s; retry %d in %.0f s", kLogBridge, message.c_str(), bridgeRetries_,
               std::chrono::duration<double>(delay).count());
    auto retry = whileAlive(weak_from_this(), [](RFBBridgeFeed& feed) {
        if (feed.stopped_ || !feed.server_.isRunning() || !feed.server_.isBridge())
            return;
        feed.takeBridge().reset();
        feed.startBridgeCapture();
    });
    if (settings_.scheduleRetry)
        settings_.scheduleRetry(delay, std::move(retry));
    else
        server_.captureQueue().after(delay, std::move(retry));
}

void RFBBridgeFeed::setupPool()
{
    const int width = server_.width(), height = server_.height();
    pool_ = Frame{};
    if (width > 0 && height > 0)
        pool_ = Frame{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
}

void RFBBridgeFeed::startBridgeTimer()
{
    cancelBridgeTimer();
    SerialQueue& queue = server_.captureQueue();
    // The first tick at once, then one every period.
    auto tick = whileAlive(weak_from_this(), [](RFBBridgeFeed& feed) { feed.tick(); });
    queue.async(tick);
    timer_ = queue.every(bridgeTickPeriod(server_.fps()), tick);
}

void RFBBridgeFeed::cancelBridgeTimer()
{
    if (timer_ != 0)
        server_.captureQueue().cancel(timer_);
    timer_ = 0;
}

void RFBBridgeFeed::tick()
{
    auto bridge = currentBridge();
    if (stopped_ || timer_ == 0 || !bridge || pool_.width <= 0 || !server_.isRunning() || !server_.isBridge())
        return;
    if (!server_.hasViewers()) {
        bridge->takeDirty(); // nobody watches: the change is not kept for later
        return;
    }
    if (!bridge->takeDirty() && !server_.keyFramePending())
        return; // nothing new to send
    if (!bridge->render(pool_.bgra.data(), int(pool_.stride()), pool_.width, pool_.height))
        return;
    auto pts = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    server_.submitFrame(pool_, std::uint64_t(pts.count()));
}

void RFBBridgeFeed::reconfigured()
{
    // The server has sized the stream and its encoder anew: frame buffers and tick rate follow.
    setupPool();
    if (timer_ != 0)
        startBridgeTimer();
}

void RFBBridgeFeed::stop()
{
    stopped_ = true;
    cancelBridgeTimer();
    if (auto bridge = takeBridge())
        bridge->stop(); // released here: waits for its reader thread
    pool_ = Frame{};
}

void RFBBridgeFeed::pointer(std::uint8_t mask, int x, int y)
{
    // Encoded-frame pixels to framebuffer pixels.
    auto bridge = currentBridge();
    const int width = server_.width(), height = server_.height();
    if (!bridge || width <= 0 || height <= 0)
        return;
    bridge->pointer(mask, int(int64_t(x) * bridgeFbW_ / width), int(int64_t(y) * bridgeFbH_ / height));
}

void RFBBridgeFeed::key(std::uint32_t keysym, bool down)
{
    if (auto bridge = currentBridge())
        bridge->key(keysym, down);
}

std::function<std::unique_ptr<StreamBridgeFeed>(StreamServer&, const std::string&)>
rfbBridgeFeedFactory(BridgeFeedSettings settings)
{
    return [settings](StreamServer& server, const std::string& vncPassword) -> std::unique_ptr<StreamBridgeFeed> {
        return std::make_unique<RFBBridgeFeed>(server, vncPassword, settings);
    };
}

} // namespace screenshare
