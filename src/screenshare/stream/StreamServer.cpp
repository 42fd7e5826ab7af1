#include "screenshare/stream/StreamServer.h"

#include "screenshare/Crypto.h"
#include "screenshare/EngineLog.h"
#include "screenshare/VncAuth.h"
#include "screenshare/stream/StreamClient.h"

#include <sys/socket.h>

#include <algorithm>

namespace screenshare {

namespace {

class NullInputSink : public InputSink {
public:
    void post(const InputEvent&) override {}
};

// Presentation times: microseconds of the monotonic clock.
std::uint64_t nowMicros()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

CaptureSettings withFrameRate(CaptureSettings capture, int fps)
{
    capture.minFrameInterval = std::chrono::milliseconds(1000 / std::max(fps, 1));
    return capture;
}

} // namespace

StreamServer::StreamServer(StreamServerParts parts, StreamServerSettings settings)
    : parts_(std::move(parts)),
      settings_(std::move(settings)),
      nullSink_(std::make_unique<NullInputSink>()),
      input_(parts_.inputSink ? *parts_.inputSink : *nullSink_, settings_.input),
      adaptation_(settings_.clock()),
      captureQueue_(settings_.captureQueueLabel)
{
}

StreamServer::~StreamServer()
{
    stop();
    {
        std::unique_lock lock(threadsMutex_);
        threadsDone_.wait(lock, [this] { return clientThreads_ == 0; });
    }
    captureQueue_.sync([this] {
        capture_.reset();
        encoder_.reset();
        latestCapture_.reset();
    });
}

// --- Lifecycle ---

void StreamServer::start(std::uint16_t port, const std::string& password)
{
    {
        std::lock_guard lock(passwordMutex_);
        password_ = password;
    }
    if (running_.load())
        return;
    const auto generation = ++generation_;
    // Set before the listener runs, so the first viewer already finds a running server.
    running_ = true;
    bool listening = listener_.start(
        port, settings_.listenBacklog, "orvy-stream-accept", [this, generation](int fd) { accept(fd, generation); },
        settings_.acceptRetryDelay);
    if (!listening) {
        running_ = false;
        return;
    }
    startCapture();
    engineLogf("%slistening on 127.0.0.1:%d", kLogStreamServer, int(listener_.port()));
}

void StreamServer::startBridge(std::uint16_t port, const std::string& password, const std::string& vncPassword)
{
    if (running_.load()) {
        std::lock_guard lock(passwordMutex_);
        password_ = password;
        return;
    }
    bridgeMode_ = true;
    {
        std::lock_guard lock(passwordMutex_);
        bridgeVNCPassword_ = vncPassword;
    }
    start(port, password);
    if (!running_.load()) {
        // A bridge-mode start that never listened must not turn a later start() into bridge mode.
        bridgeMode_ = false;
        std::lock_guard lock(passwordMutex_);
        bridgeVNCPassword_.clear();
    }
}

void StreamServer::stop()
{
    if (!running_.exchange(false))
        return;
    // The listener first: once its thread is joined no connection can join the list below.
    listener_.stop();
    std::vector<std::shared_ptr<StreamClient>> taken;
    std::uint64_t stamp;
    {
        std::lock_guard lock(lock_);
        taken.swap(clients_);
        stamp = viewerReports_.stamp();
    }
    for (auto& client : taken)
        client->closeSocket();
    if (!bridgeMode_.load())
        input_.releaseAll(); // (in bridge mode the feed's stop lets go on the service)
    stopCapture();
    // Whichever mode ran, the next start begins as a fresh server: it sizes the stream and makes its
    // encoder from its own first picture or framebuffer. Until the capture queue gets here (it may
    // still have work of this start in hand), the size may be this start's: no hello is told it.
    const std::uint64_t stops = ++stops_;
    captureQueue_.async([this, stops] {
        encoder_.reset();
        latestCapture_.reset();
        logicalW_ = logicalH_ = 0;
        std::lock_guard lock(sizeMutex_);
        width_ = height_ = 0;
        stopsCarriedOut_ = stops;
    });
    if (bridgeMode_.load()) {
        bridgeMode_ = false;
        std::lock_guard lock(passwordMutex_);
        bridgeVNCPassword_.clear();
    }
    viewerReports_.report(0, stamp);
    // Hello replies still waiting for a size give up.
    { std::lock_guard lock(sizeMutex_); }
    sizeKnown_.notify_all();
}

int StreamServer::viewerCount() const
{
    std::lock_guard lock(lock_);
    return authedCountLocked();
}

int StreamServer::authedCountLocked() const
{
    return static_cast<int>(std::count_if(clients_.begin(), clients_.end(), [](auto& c) { return c->authed(); }));
}

void StreamServer::setOnViewerChange(std::function<void(int)> callback)
{
    viewerReports_.setCallback(std::move(callback));
}

// --- Clients ---

void StreamServer::accept(int fd, std::uint64_t generation)
{
    setNoDelay(fd);
    if (settings_.viewerSocketSendBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &settings_.viewerSocketSendBuffer, sizeof(int));
    auto client = std::make_shared<StreamClient>(fd, *this, generation);
    {
        // Under the lock stop() takes to empty the list: a client is either listed, and closed by
        // stop(), or never started.
        std::lock_guard lock(lock_);
        if (!running_.load() || generation != generation_.load())
            return; // the client closes the socket
        if (settings_.beforeListingClient)
            settings_.beforeListingClient();
        clients_.push_back(client);
    }
    client->start();
}

StreamServer::Access StreamServer::authenticate(const std::string& auth) const
{
    std::string password;
    {
        std::lock_guard lock(passwordMutex_);
        password = password_;
    }
    if (password.empty())
        return Access::denied;
    if (constantTimeEqual(asBytes(auth), asBytes(password)))
        return Access::full;
    if (constantTimeEqual(asBytes(auth), asBytes(derivedViewPassword(password, settings_.viewPasswordSuffix))))
        return Access::viewOnly;
    return Access::denied;
}

std::optional<EncodedSize> StreamServer::sizeForHello(const std::atomic<bool>& leaving)
{
    EncodedSize size;
    {
        std::unique_lock lock(sizeMutex_);
        auto sized = [this] {
            return width_.load() > 0 && height_.load() > 0 && stopsCarriedOut_.load() == stops_.load();
        };
        sizeKnown_.wait_for(lock, settings_.helloSizeWait,
                            [&] { return sized() || !running_.load() || leaving.load(); });
        if (sized())
            size = {width_.load(), height_.load()};
    }
    if (!running_.load() || leaving.load())
        return std::nullopt;
    if (size.width <= 0) {
        engineLogf("%sno picture for %lld ms; a viewer was let go without a reply", kLogStream,
                   static_cast<long long>(settings_.helloSizeWait.count()));
        return std::nullopt;
    }
    return size;
}

std::vector<std::shared_ptr<StreamClient>> StreamServer::authenticatedClients() const
{
    std::vector<std::shared_ptr<StreamClient>> out;
    std::lock_guard lock(lock_);
    for (auto& client : clients_)
        if (client->authed())
            out.push_back(client);
    return out;
}

void StreamServer::clientAuthenticated(const std::shared_ptr<StreamClient>& client)
{
    // A connection of an earlier start never changes the count of this one.
    if (client->generation() != generation_.load())
        return;
    int count;
    std::uint64_t stamp;
    {
        std::lock_guard lock(lock_);
        count = authedCountLocked();
        stamp = viewerReports_.stamp();
    }
    requestKeyFrame(); // every new viewer starts with a key frame soon
    viewerReports_.report(count, stamp);
}

void StreamServer::clientClosed(const std::shared_ptr<StreamClient>& client)
{
    int count, controllers;
    std::uint64_t stamp;
    {
        std::lock_guard lock(lock_);
        std::erase(clients_, client);
        count = authedCountLocked();
        controllers = static_cast<int>(
            std::count_if(clients_.begin(), clients_.end(), [](auto& c) { return c->authed() && !c->viewOnly(); }));
        stamp = viewerReports_.stamp();
    }
    if (client->generation() != generation_.load())
        return;
    // Nobody left who may control: whatever a controlling viewer held is let go, even while others
    // still watch.
    if (controllers == 0)
        releaseInput();
    viewerReports_.report(count, stamp);
}

std::shared_ptr<StreamBridgeFeed> StreamServer::bridgeFeed() const
{
    std::lock_guard lock(bridgeMutex_);
    return bridge_;
}

void StreamServer::inject(std::uint8_t mask, int x, int y)
{
    if (bridgeMode_.load()) {
        if (auto feed = bridgeFeed()) {
            std::lock_guard lock(heldMutex_);
            heldButtons_ = mask & 7; // the wheel bits are steps, nothing stays held
            heldX_ = x;
            heldY_ = y;
            feed->pointer(mask, x, y);
        }
        return;
    }
    // Viewers point in encoded pixels; the injector works in source (display) pixels.
    const int lw = logicalW_.load(), lh = logicalH_.load(), w = width_.load(), h = height_.load();
    const double sx = lw > 0 && w > 0 ? double(lw) / w : 1.0;
    const double sy = lh > 0 && h > 0 ? double(lh) / h : 1.0;
    input_.pointer(mask, static_cast<int>(sx * x), static_cast<int>(sy * y));
}

void StreamServer::injectKey(std::uint32_t keysym, bool down)
{
    if (bridgeMode_.load()) {
        if (auto feed = bridgeFeed()) {
            std::lock_guard lock(heldMutex_);
            if (down)
                heldKeys_.insert(keysym);
            else
                heldKeys_.erase(keysym);
            feed->key(keysym, down);
        }
        return;
    }
    input_.key(keysym, down);
}

void StreamServer::releaseInput()
{
    if (bridgeMode_.load())
        releaseOnService(bridgeFeed());
    else
        input_.releaseAll();
}

void StreamServer::releaseOnService(const std::shared_ptr<StreamBridgeFeed>& feed)
{
    // Without a feed nothing can be told now: the stop that took the feed away tells the service.
    if (!feed)
        return;
    // The service keeps what our viewer pressed until it hears otherwise.
    std::lock_guard lock(heldMutex_);
    if (heldButtons_ != 0)
        feed->pointer(0, heldX_, heldY_);
    for (std::uint32_t keysym : heldKeys_)
        feed->key(keysym, false);
    heldButtons_ = 0;
    heldKeys_.clear();
}

void StreamServer::requestKeyFrame()
{
    forceKey_ = true;
    // On a still screen no new picture may come for a long time: encode the last one again, so the
    // viewer gets its key frame soon. One such refresh waits at a time, and it comes no sooner than
    // a frame interval after the last encoded frame: requests never drive the encoder past the
    // stream's frame rate.
    if (refreshPending_.exchange(true))
        return;
    captureQueue_.async([this] {
        auto refresh = [this] {
            refreshPending_ = false;
            refreshStillPicture();
        };
        const auto due = lastEncode_ + std::chrono::microseconds(1'000'000 / std::max(fps_.load(), 1));
        const auto now = std::chrono::steady_clock::now();
        if (due <= now)
            refresh();
        else
            captureQueue_.after(due - now, refresh);
    });
}

void StreamServer::viewerWants(const nlohmann::json& settings)
{
    auto wants = evaluateViewerSettings(settings, scale_.load(), fps_.load());
    if (wants.kbps) {
        kbps_ = *wants.kbps;
        captureQueue_.async([this] { applyBitrate(); });
    }
    if (wants.reconfigure)
        reconfigure(wants.scale, wants.fps);
}

void StreamServer::reconfigure(double scale, int fps)
{
    if (bridgeMode_.load()) {
        scale_ = scale;
        fps_ = fps;
        captureQueue_.async([this] {
            if (logicalW_.load() <= 0)
                return; // no framebuffer yet: the stored values apply when it comes
            reconfiguring_ = true;
            resizeFromSource();
            if (auto feed = bridgeFeed())
                feed->reconfigured();
            reconfiguring_ = false;
            engineLogf("%sreconfigured to %dx%d at %d fps (scale %.2f)", kLogBridge, width_.load(), height_.load(),
                       fps_.load(), scale_.load());
        });
        return;
    }
    if (!captureActive_.load() || reconfiguring_.load()) {
        scale_ = scale;
        fps_ = fps;
        return;
    }
    reconfiguring_ = true;
    const bool rateChanged = fps != fps_.load();
    scale_ = scale;
    fps_ = fps;
    captureQueue_.async([this, rateChanged] {
        if (rateChanged && capture_) {
            // The capture paces itself: a new one at the new rate (its first picture comes at once).
            capture_.reset();
            startCaptureOnQueue();
        }
        if (logicalW_.load() > 0)
            resizeFromSource();
        reconfiguring_ = false;
        engineLogf("%sreconfigured to %dx%d at %d fps (scale %.2f)", kLogStream, width_.load(), height_.load(),
                   fps_.load(), scale_.load());
        refreshStillPicture();
    });
}

// --- Capture queue ---

void StreamServer::startCapture()
{
    if (bridgeMode_.load()) {
        std::string vncPassword;
        {
            std::lock_guard lock(passwordMutex_);
            vncPassword = bridgeVNCPassword_;
        }
        captureQueue_.async([this, vncPassword] {
            if (!running_.load() || !bridgeMode_.load() || !parts_.makeBridgeFeed)
                return;
            std::shared_ptr<StreamBridgeFeed> feed = parts_.makeBridgeFeed(*this, vncPassword);
            {
                std::lock_guard lock(bridgeMutex_);
                bridge_ = feed;
            }
            if (feed)
                feed->start();
        });
        return;
    }
    captureQueue_.async([this] { startCaptureOnQueue(); });
}

void StreamServer::startCaptureOnQueue()
{
    if (!running_.load() || bridgeMode_.load() || capture_ || !parts_.makeCapture)
        return;
    capture_ = parts_.makeCapture(withFrameRate(settings_.capture, fps_.load()));
    if (!capture_)
        return;
    capture_->setOnFrame([this](FramePtr frame) { captureFrameArrived(std::move(frame)); });
    capture_->start();
    captureActive_ = true;
}

void StreamServer::stopCapture()
{
    if (bridgeMode_.load()) {
        std::shared_ptr<StreamBridgeFeed> feed;
        {
            std::lock_guard lock(bridgeMutex_);
            feed.swap(bridge_);
        }
        // The releases go to the service before the bridge goes, from the capture queue: a service
        // that has stopped reading holds a write up for the bridge's time-out, and stop() runs on the
        // main thread, which nothing may hold up.
        if (feed)
            captureQueue_.async([this, feed] {
                releaseOnService(feed);
                feed->stop();
            });
        return;
    }
    captureActive_ = false;
    captureQueue_.async([this] { capture_.reset(); });
}

void StreamServer::captureFrameArrived(FramePtr frame)
{
    // Runs on the capture's own queue. Only the newest picture waits: an encoder that falls behind
    // skips pictures instead of queueing them.
    {
        std::lock_guard lock(pendingMutex_);
        pendingCapture_ = std::move(frame);
        if (pendingScheduled_)
            return;
        pendingScheduled_ = true;
    }
    captureQueue_.async([this] { encodePendingCapture(); });
}

void StreamServer::encodePendingCapture()
{
    FramePtr frame;
    {
        std::lock_guard lock(pendingMutex_);
        frame = std::move(pendingCapture_);
        pendingScheduled_ = false;
    }
    if (!frame || !capture_ || !running_.load() || bridgeMode_.load() || frame->width <= 0 || frame->height <= 0)
        return;
    latestCapture_ = frame;
    if (logicalW_.load() == 0) {
        setSourceSize(frame->width, frame->height);
        engineLogf("%scapturing %dx%d at %d fps", kLogStream, width_.load(), height_.load(), fps_.load());
    } else if (frame->width != logicalW_.load() || frame->height != logicalH_.load()) {
        // The display changed size: the stream follows (new encoded size, encoder and key frame), so
        // the picture is not squeezed into the old size and pointer positions map to the new one.
        setSourceSize(frame->width, frame->height);
        engineLogf("%sdisplay resized: capturing %dx%d at %d fps", kLogStream, width_.load(), height_.load(),
                   fps_.load());
    }
    if (reconfiguring_.load())
        return;
    submitFrame(*frame, nowMicros());
}

void StreamServer::refreshStillPicture()
{
    if (!forceKey_.load() || !latestCapture_ || !running_.load() || bridgeMode_.load() || reconfiguring_.load())
        return;
    submitFrame(*latestCapture_, nowMicros());
}

void StreamServer::setSourceSize(int logicalWidth, int logicalHeight)
{
    logicalW_ = logicalWidth;
    logicalH_ = logicalHeight;
    resizeFromSource();
}

void StreamServer::resizeFromSource()
{
    auto size = encodedSize(logicalW_.load(), logicalH_.load(), scale_.load());
    {
        std::lock_guard lock(sizeMutex_); // a hello reads the two together
        width_ = size.width;
        height_ = size.height;
    }
    sizeKnown_.notify_all();
    setupEncoder();
}

void StreamServer::setupEncoder()
{
    encoder_.reset();
    encoder_ = H264Encoder::create({width_.load(), height_.load(), fps_.load(), kbps_.load()});
    if (!encoder_) {
        engineLogf("%sencoder create failed %d", kLogStream, -1);
        return;
    }
    picture_.resize(width_.load(), height_.load());
    forceKey_ = true;
}

void StreamServer::applyBitrate()
{
    if (encoder_)
        encoder_->setBitrate(kbps_.load());
}

void StreamServer::submitFrame(const Frame& frame, std::uint64_t ptsMicros)
{
    auto viewers = authenticatedClients();
    if (viewers.empty())
        return; // nothing is encoded without a viewer
    std::uint32_t worst = 0, best = UINT32_MAX;
    for (auto& viewer : viewers) {
        worst = std::max(worst, viewer->inflight());
        best = std::min(best, viewer->inflight());
    }
    if (auto next = adaptation_.adapt(worst, kbps_.load(), settings_.clock())) {
        kbps_ = *next;
        applyBitrate();
    }
    if (best > settings_.sourceDropBacklog && !forceKey_.load())
        return;
    if (!encoder_ || frame.width <= 0 || frame.height <= 0 ||
        frame.bgra.size() < std::size_t(frame.width) * std::size_t(frame.height) * 4)
        return;

    convertBgraToI420(frame.bgra.data(), frame.width, frame.height, static_cast<int>(frame.stride()), picture_,
                      scratch_);
    if (settings_.beforeKeyDecision)
        settings_.beforeKeyDecision();
    const bool key = forceKey_.exchange(false);
    // The frame goes to the viewers counted after the key decision: one that authenticates later
    // sets the flag again and gets its own key frame, even on a still screen where no later picture
    // would show it a frame to skip.
    viewers = authenticatedClients();
    auto encoded = encoder_->encode(picture_, ptsMicros, key);
    if (!encoded) {
        if (key)
            forceKey_ = true; // the key frame is still owed
        return;
    }
    lastEncode_ = std::chrono::steady_clock::now();
    ++seq_;
    auto record = std::make_shared<const Bytes>(
        encodeRecord(StreamRecordType::frame, encodeFramePayload(encoded->key, seq_, ptsMicros, encoded->annexB)));
    for (auto& viewer : viewers)
        viewer->sendFrame(record, seq_, encoded->key);
}

// --- Client threads ---

void StreamServer::clientThreadStarted()
{
    std::lock_guard lock(threadsMutex_);
    ++clientThreads_;
}

void StreamServer::clientThreadEnded()
{
    std::lock_guard lock(threadsMutex_);
    --clientThreads_;
    threadsDone_.notify_all();
}

} // namespace screenshare
