#include "screenshare/rfb/ScreenServer.h"

#include "screenshare/Crypto.h"
#include "screenshare/EngineLog.h"
#include "screenshare/VncAuth.h"
#include "screenshare/rfb/RFBConnection.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

namespace screenshare {

ScreenServer::ScreenServer(EngineSettings settings, std::unique_ptr<ScreenCapture> capture,
                           std::unique_ptr<InputSink> inputSink, Executor mainExecutor)
    : settings_(std::move(settings)), executor_(std::move(mainExecutor)), inputSink_(std::move(inputSink)),
      input_(*inputSink_, settings_.input), capture_(std::move(capture))
{
}

ScreenServer::~ScreenServer()
{
    stop();
    std::unique_lock lock(liveMutex_);
    allEnded_.wait(lock, [&] { return liveConnections_ == 0; });
}

void ScreenServer::setOnViewerChange(std::function<void(int)> callback)
{
    viewerReports_.setCallback(std::move(callback));
}

void ScreenServer::setOnViewerDisconnected(std::function<void()> callback)
{
    std::lock_guard lock(callbackMutex_);
    onViewerDisconnected_ = std::move(callback);
}

std::string ScreenServer::viewPassword(const std::string& password) const
{
    return derivedViewPassword(password, settings_.viewPasswordSuffix);
}

std::string ScreenServer::password() const
{
    std::lock_guard lock(passwordMutex_);
    return password_;
}

int ScreenServer::viewerCount() const
{
    std::lock_guard lock(clientsMutex_);
    return authedViewers_;
}

void ScreenServer::start(uint16_t port, const std::string& password)
{
    if (running_)
        return;
    {
        std::lock_guard lock(passwordMutex_);
        password_ = password;
    }
    ++generation_;
    // Set before the listener runs so the first accepted viewer already sees a running server.
    running_ = true;
    const RfbServerSettings& rfb = settings_.rfb;
    if (!listener_.start(port, rfb.listenBacklog, "OrvyScreenServer", [this](int fd) { acceptConnection(fd); },
                         rfb.acceptRetryDelay)) {
        running_ = false;
        return;
    }
    capture_->setOnFrame([this](FramePtr frame) { storeFrame(std::move(frame)); });
    capture_->start();
    // Capture may fail to start (no display yet): try again until a first frame has come.
    retryTask_ = timers_.every(rfb.captureRetryPeriod, [this] {
        if (!running_)
            return;
        uint64_t seq;
        {
            std::lock_guard lock(frameMutex_);
            seq = frameSeq_;
        }
        if (seq == 0)
            capture_->start();
    });
    engineLogf("%slistening on 127.0.0.1:%d", kLogScreenServer, port);
}

void ScreenServer::stop()
{
    if (!running_.exchange(false))
        return;
    timers_.cancel(retryTask_);
    capture_->stop();
    {
        std::lock_guard lock(frameMutex_);
        frame_.reset();
        frameSeq_ = 0;
    }
    frameChanged_.notify_all();
    uint64_t stamp;
    {
        std::lock_guard lock(clientsMutex_);
        for (int fd : clients_)
            shutdownBoth(fd); // each connection then ends by itself
        clients_.clear();
        authedViewers_ = 0;
        stamp = viewerReports_.stamp();
    }
    viewerReports_.report(0, stamp);
    listener_.stop();
    input_.releaseAll();
    engineLogf("%sstopped", kLogScreenServer);
}

void ScreenServer::storeFrame(FramePtr frame)
{
    if (!running_)
        return; // a late frame of the previous capture
    {
        std::lock_guard lock(frameMutex_);
        frame_ = std::move(frame);
        ++frameSeq_;
    }
    frameChanged_.notify_all();
}

void ScreenServer::wakeFrameWaiters()
{
    // Taking the lock orders this wake after a waiter's check of its condition.
    { std::lock_guard lock(frameMutex_); }
    frameChanged_.notify_all();
}

void ScreenServer::acceptConnection(int fd)
{
    {
        // Checked under the lock stop() takes to empty the list: a connection is either listed, and
        // shut down by stop(), or refused here; none slips in between and waits in its handshake.
        std::lock_guard lock(clientsMutex_);
        if (!running_) {
            ::close(fd);
            return;
        }
        if (settings_.rfb.beforeListingConnection)
            settings_.rfb.beforeListingConnection();
        clients_.push_back(fd);
        if (static_cast<int>(clients_.size()) > settings_.rfb.maxClients) {
            shutdownBoth(clients_.front()); // the oldest connection ends by itself
            clients_.erase(clients_.begin());
        }
    }
    setNoDelay(fd);
    auto connection = std::make_shared<RFBConnection>(fd, *this, generation_);
    {
        std::lock_guard lock(liveMutex_);
        ++liveConnections_;
    }
    std::thread([this, fd, connection]() mutable {
        connection->run();
        // Before the connection is released: the server's destructor may return once it is.
        releaseThreadCryptoState();
        connectionEnded(fd);
        // The socket is closed with the connection, once its sender, too, has let go of it.
        connection.reset();
    }).detach();
}

void ScreenServer::connectionReleased()
{
    std::lock_guard lock(liveMutex_);
    --liveConnections_;
    allEnded_.notify_all();
}

void ScreenServer::connectionEnded(int fd)
{
    size_t remaining;
    {
        std::lock_guard lock(clientsMutex_);
        // Out of the list before the connection closes the socket: a new connection given the same
        // number stays listed.
        clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
        remaining = clients_.size();
    }
    if (remaining == 0) {
        executor_([this] {
            std::function<void()> callback;
            {
                std::lock_guard lock(callbackMutex_);
                callback = onViewerDisconnected_;
            }
            if (callback)
                callback();
        });
    }
}

void ScreenServer::viewerUp(uint64_t generation)
{
    int count;
    uint64_t stamp;
    {
        std::lock_guard lock(clientsMutex_);
        if (generation != generation_ || !running_)
            return;
        count = ++authedViewers_;
        stamp = viewerReports_.stamp();
    }
    viewerReports_.report(count, stamp);
}

void ScreenServer::viewerDown(uint64_t generation)
{
    int count;
    uint64_t stamp;
    {
        std::lock_guard lock(clientsMutex_);
        if (generation != generation_)
            return;
        authedViewers_ = std::max(0, authedViewers_ - 1);
        count = authedViewers_;
        stamp = viewerReports_.stamp();
    }
    viewerReports_.report(count, stamp);
}

} // namespace screenshare
