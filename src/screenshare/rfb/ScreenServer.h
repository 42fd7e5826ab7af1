#pragma once

// The loopback RFB server (RFB 3.8, VNC authentication, ZRLE or Raw) through which a technician's
// viewer sees the primary display and, with the full session password, controls pointer and
// keyboard. The derived view-only password gives a viewer that only watches.
//
// Threads: an accept thread ("OrvyScreenServer"), per viewer a reader thread (handshake, client
// messages, input) and a sender thread (every write after ServerInit), the capture's queue (stores
// frames) and a timer queue (capture retry). Callbacks reach the main thread through the injected
// executor. Nothing is reported to callers: a listener that cannot be made leaves the server stopped.

#include "screenshare/EngineSettings.h"
#include "screenshare/Executor.h"
#include "screenshare/Frame.h"
#include "screenshare/InputInjector.h"
#include "screenshare/ScreenCapture.h"
#include "screenshare/SerialQueue.h"
#include "screenshare/Socket.h"
#include "screenshare/ViewerCountReports.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace screenshare {

class RFBConnection;

class ScreenServer {
public:
    // The process-wide server on the X display (capture and XTest input), built on first use with
    // the settings given to setSharedSettings (defaults otherwise) and the main executor.
    static ScreenServer& shared();
    // Takes effect only before the first call of shared().
    static void setSharedSettings(EngineSettings settings);

    ScreenServer(EngineSettings settings, std::unique_ptr<ScreenCapture> capture, std::unique_ptr<InputSink> inputSink,
                 Executor mainExecutor);
    // Stops and waits until every connection has ended, the senders included.
    ~ScreenServer();
    ScreenServer(const ScreenServer&) = delete;
    ScreenServer& operator=(const ScreenServer&) = delete;

    // Listens on 127.0.0.1:port for viewers of this session password. Nothing while running. An empty
    // password is stored but no response ever matches it.
    void start(uint16_t port, const std::string& password);
    void stop();
    bool isRunning() const { return running_; }
    // Authenticated viewers now; safe from any thread.
    int viewerCount() const;

    // Told the new viewer count on the main thread after every change, and 0 from stop().
    void setOnViewerChange(std::function<void(int)> callback);
    // Called on the main thread whenever the list of connections becomes empty, also when the last one
    // never authenticated and once for each connection that ends after a stop.
    void setOnViewerDisconnected(std::function<void()> callback);

    // The view-only password of a session password under this server's suffix.
    std::string viewPassword(const std::string& password) const;

private:
    friend class RFBConnection;

    void acceptConnection(int fd);
    // The reader of the connection on fd has ended: out of the list (the socket is still open).
    void connectionEnded(int fd);
    // A connection object is gone, and with it its socket.
    void connectionReleased();
    void storeFrame(FramePtr frame);
    // Counts carry the start generation: a connection of an earlier start changes nothing.
    void viewerUp(uint64_t generation);
    void viewerDown(uint64_t generation);
    std::string password() const;
    // Wakes every thread waiting for a frame (senders, first-frame waits).
    void wakeFrameWaiters();

    EngineSettings settings_;
    Executor executor_;
    ViewerCountReports viewerReports_{executor_};
    std::unique_ptr<InputSink> inputSink_;
    InputInjector input_;
    LoopbackListener listener_;

    std::atomic<bool> running_{false};
    std::atomic<uint64_t> generation_{0};
    mutable std::mutex passwordMutex_;
    std::string password_;

    mutable std::mutex clientsMutex_; // guards clients_ and authedViewers_
    std::vector<int> clients_;        // every accepted socket, oldest first
    int authedViewers_ = 0;

    std::mutex frameMutex_; // guards frame_ and frameSeq_
    std::condition_variable frameChanged_;
    FramePtr frame_;
    uint64_t frameSeq_ = 0;

    std::mutex callbackMutex_;
    std::function<void()> onViewerDisconnected_;

    std::mutex liveMutex_;
    std::condition_variable allEnded_;
    int liveConnections_ = 0;

    // Destroyed first: no frame arrives and no retry fires while the fields above go away.
    std::unique_ptr<ScreenCapture> capture_;
    SerialQueue timers_{"com.corvane.orvysupport.screenserver"};
    SerialQueue::TaskId retryTask_ = 0;
};

} // namespace screenshare
