#pragma once

// The loopback H.264 stream server. Viewers connect, send a JSON hello with the session password (full
// control) or its derived view-only password, and receive Annex-B frames in records; a controlling
// viewer sends pointer, key and settings records back. Two modes: capture mode, fed by a capture of
// the display of its own at the stream's frame rate, and bridge mode, fed by the system's
// screen-sharing service through a StreamBridgeFeed.
//
// Threads: the accept thread, per viewer a reader and a writer thread, and the capture queue, where
// every picture is converted and encoded (x264 runs synchronously there) and handed to each viewer's
// send queue, and where encoder set-up happens. No write to a viewer ever happens on the capture
// queue; a write to the service there (releases at a stop, or when a stalled viewer is cut off)
// waits at most the bridge's write time-out.
// `lock_` guards only the client list; frames are handed to a snapshot taken under it.

#include "screenshare/EngineSettings.h"
#include "screenshare/Executor.h"
#include "screenshare/Frame.h"
#include "screenshare/InputInjector.h"
#include "screenshare/ScreenCapture.h"
#include "screenshare/SerialQueue.h"
#include "screenshare/Socket.h"
#include "screenshare/ViewerCountReports.h"
#include "screenshare/stream/H264Encoder.h"
#include "screenshare/stream/StreamRates.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace screenshare {

class StreamClient;
class StreamServer;

// Bridge mode's picture and input path: the RFB client of the system's screen-sharing service. The
// server creates one per bridge-mode start and drops it at stop().
//
// The feed sizes the stream with setSourceSize() once it knows the service's framebuffer, and hands
// pictures to submitFrame() (any size; they are scaled to the encoded size), both on the server's
// capture queue. hasViewers() and keyFramePending() let it skip work nobody would see.
//
// The server holds the feed in a shared pointer, so work the feed leaves for later (callbacks of
// other threads, timers) can hold it weakly and do nothing once it is gone.
class StreamBridgeFeed : public std::enable_shared_from_this<StreamBridgeFeed> {
public:
    virtual ~StreamBridgeFeed() = default;
    // On the capture queue, right after the server started in bridge mode.
    virtual void start() = 0;
    // On the capture queue, after stop(); the feed is destroyed right after. Nothing may call back
    // into the server from here on.
    virtual void stop() = 0;
    // On the capture queue, after a viewer changed the scale or the frame rate.
    virtual void reconfigured() = 0;
    // A controlling viewer's input, on its client thread; the pointer is in encoded-frame pixels.
    virtual void pointer(std::uint8_t mask, int x, int y) = 0;
    virtual void key(std::uint32_t keysym, bool down) = 0;
};

inline CaptureSettings streamCaptureSettings()
{
    CaptureSettings capture;
    capture.queueLabel = "com.corvane.orvysupport.stream.grab";
    return capture;
}

struct StreamServerSettings {
    int listenBacklog = 4;
    std::chrono::milliseconds acceptRetryDelay{100};
    std::string captureQueueLabel = "com.corvane.orvysupport.stream.capture";
    std::string viewPasswordSuffix = kDefaultViewPasswordSuffix;
    // The display and the pointer drawing of the stream's own capture (its frame interval follows
    // the stream's frame rate).
    CaptureSettings capture = streamCaptureSettings();
    InputSettings input;
    // Frames are dropped at the source while every viewer has more than this unacknowledged
    // (unless a key frame is due): a viewer's backlog decides only its own frames.
    std::uint32_t sourceDropBacklog = 20;
    // Each viewer's queue of frames waiting for its writer; a frame that finds it full is lost to
    // that viewer, and a viewer whose queue stays full this long is disconnected.
    std::size_t viewerQueueFrames = 16;
    std::chrono::milliseconds stalledViewerLimit{10000};
    // The kernel's send buffer of each viewer's socket in bytes; 0: the system's own sizing.
    int viewerSocketSendBuffer = 0;
    // A hello reply tells the stream's size, so after a start it waits for the first picture (in
    // bridge mode the service's framebuffer), at most this long; a viewer still without one is let go
    // without a reply.
    std::chrono::milliseconds helloSizeWait{5000};
    // The clock of the bitrate adaptation and of the stall limit.
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
    // Test seams, empty in the product: a test holds a thread here to bring about an interleaving.
    // On the accept thread, under the client list's lock, between the running check and the listing.
    std::function<void()> beforeListingClient;
    // On the capture queue, between a frame's first count of the viewers and its key-frame decision.
    std::function<void()> beforeKeyDecision;
};

// What the server needs from the platform. The X11 layer provides the capture and the input sink in
// the application; tests provide fakes.
struct StreamServerParts {
    // Where onViewerChange runs (the main thread). Empty: the process's main executor.
    Executor mainExecutor;
    // A capture of the display; empty: capture mode runs without pictures.
    std::function<std::unique_ptr<ScreenCapture>(const CaptureSettings&)> makeCapture;
    // Receives the injected input of controlling viewers; must outlive the server. Null: dropped.
    InputSink* inputSink = nullptr;
    // Bridge mode's feed; empty: bridge mode runs without pictures and drops input.
    std::function<std::unique_ptr<StreamBridgeFeed>(StreamServer& server, const std::string& vncPassword)>
        makeBridgeFeed;
};

class StreamServer {
public:
    // The process-wide server on the X display (its own capture, XTest input), built on first use
    // with the settings given to setSharedSettings (defaults otherwise) and the main executor.
    static StreamServer& shared();
    // Takes effect only before the first call of shared().
    static void setSharedSettings(StreamServerSettings settings);

    explicit StreamServer(StreamServerParts parts, StreamServerSettings settings = {});
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Always stores the password (new hellos are checked against it; connected viewers stay); when
    // already running does nothing more. A listener that cannot be made leaves the server stopped.
    void start(std::uint16_t port, const std::string& password);
    // When running, only replaces the viewer password. Otherwise starts in bridge mode; when the
    // listener cannot be made the server stays stopped and out of bridge mode.
    void startBridge(std::uint16_t port, const std::string& password, const std::string& vncPassword);
    void stop();

    bool isRunning() const { return running_.load(); }
    bool isBridge() const { return bridgeMode_.load(); }
    // Authenticated viewers; safe from any thread.
    int viewerCount() const;
    // Told the authenticated-viewer count on the main executor: after each authentication, after
    // each client leaves and with 0 from stop().
    void setOnViewerChange(std::function<void(int)> callback);
    // The port the listener is bound to (useful after a start on port 0), or 0.
    std::uint16_t port() const { return listener_.port(); }

    // Stream state, readable from any thread.
    int width() const { return width_.load(); }
    int height() const { return height_.load(); }
    int fps() const { return fps_.load(); }
    double scale() const { return scale_.load(); }
    int kbps() const { return kbps_.load(); }
    bool keyFramePending() const { return forceKey_.load(); }

    // --- For the bridge feed (capture queue only) ---
    SerialQueue& captureQueue() { return captureQueue_; }
    // Takes the source size (logical size) and sizes the stream from it and the scale: encoder set-up,
    // which forces a key frame.
    void setSourceSize(int logicalWidth, int logicalHeight);
    bool hasViewers() const { return viewerCount() > 0; }
    // Encodes one picture for the viewers (any size, scaled to the encoded size) and queues it for
    // each, with the backlog rules: no viewer, nothing; the bitrate adapts to the worst backlog; when
    // every viewer's backlog is over the limit the picture is dropped unless a key frame is due.
    void submitFrame(const Frame& frame, std::uint64_t ptsMicros);

private:
    friend class StreamClient;
    enum class Access { denied, full, viewOnly };

    bool listen(std::uint16_t port);
    void accept(int fd, std::uint64_t generation);
    Access authenticate(const std::string& auth) const;
    // The stream's size for a hello reply, once the stream has one; nothing when the wait for it ran
    // out, the server stopped or the viewer is leaving.
    std::optional<EncodedSize> sizeForHello(const std::atomic<bool>& leaving);
    void clientAuthenticated(const std::shared_ptr<StreamClient>& client);
    void clientClosed(const std::shared_ptr<StreamClient>& client);
    void inject(std::uint8_t mask, int x, int y);
    void injectKey(std::uint32_t keysym, bool down);
    // Lets go of held buttons and keys: the injector's, or in bridge mode the service's.
    void releaseInput();
    void releaseOnService(const std::shared_ptr<StreamBridgeFeed>& feed);
    void requestKeyFrame();
    void viewerWants(const nlohmann::json& settings);
    void reconfigure(double scale, int fps);
    // The authenticated viewers among the clients; the caller holds lock_.
    int authedCountLocked() const;

    // Capture queue.
    void startCapture();
    void stopCapture();
    void startCaptureOnQueue();
    void captureFrameArrived(FramePtr frame);
    void encodePendingCapture();
    void refreshStillPicture();
    void resizeFromSource();
    void setupEncoder();
    void applyBitrate();
    std::vector<std::shared_ptr<StreamClient>> authenticatedClients() const;
    std::shared_ptr<StreamBridgeFeed> bridgeFeed() const;

    void clientThreadStarted();
    void clientThreadEnded();

    StreamServerParts parts_;
    StreamServerSettings settings_;

    LoopbackListener listener_;
    std::atomic<bool> running_{false};
    std::atomic<bool> bridgeMode_{false};
    std::atomic<std::uint64_t> generation_{0};

    mutable std::mutex passwordMutex_;
    std::string password_;
    std::string bridgeVNCPassword_;

    mutable std::mutex lock_; // guards clients_
    std::vector<std::shared_ptr<StreamClient>> clients_;

    ViewerCountReports viewerReports_{[this](std::function<void()> work) {
        (parts_.mainExecutor ? parts_.mainExecutor : mainExecutor())(std::move(work));
    }};

    std::mutex threadsMutex_;
    std::condition_variable threadsDone_;
    int clientThreads_ = 0;

    std::unique_ptr<InputSink> nullSink_;
    InputInjector input_;

    std::mutex sizeMutex_; // guards the writes of width_ and height_ against a hello's reading of them
    std::condition_variable sizeKnown_;
    std::atomic<int> width_{0}, height_{0};
    // stop() calls, and those whose reset the capture queue has carried out: until it has caught up,
    // width_ and height_ may still be those of the start before.
    std::atomic<std::uint64_t> stops_{0}, stopsCarriedOut_{0};
    std::atomic<int> logicalW_{0}, logicalH_{0};
    std::atomic<int> fps_{kInitialFps};
    std::atomic<double> scale_{1.0};
    std::atomic<bool> reconfiguring_{false};
    std::atomic<int> kbps_{kInitialKbps};
    std::atomic<bool> forceKey_{false};
    std::atomic<bool> refreshPending_{false}; // a still-picture refresh is queued
    std::atomic<bool> captureActive_{false};

    mutable std::mutex bridgeMutex_; // the feed is used by client threads for input
    std::shared_ptr<StreamBridgeFeed> bridge_;

    std::mutex heldMutex_; // bridge mode: what the controlling viewers hold down on the service
    std::uint8_t heldButtons_ = 0;
    int heldX_ = 0, heldY_ = 0;
    std::set<std::uint32_t> heldKeys_;

    // Capture queue only (and stop(), which hands them over to it).
    std::unique_ptr<ScreenCapture> capture_;
    std::unique_ptr<H264Encoder> encoder_;
    I420Picture picture_, scratch_;
    BitrateAdaptation adaptation_;
    std::uint32_t seq_ = 0; // never reset: numbers run on across viewers, stops and starts
    FramePtr latestCapture_;  // the last picture, encoded again when a key frame is due on a still screen
    std::chrono::steady_clock::time_point lastEncode_{};

    std::mutex pendingMutex_; // the capture's newest picture, waiting for the capture queue
    FramePtr pendingCapture_;
    bool pendingScheduled_ = false;

    // Declared last: destroyed first, so no queued task outlives what it uses.
    SerialQueue captureQueue_;
};

} // namespace screenshare
