/*
 * Serves one viewer over one socket. run() does the 3.8 handshake with VNC authentication against
 * the control or view password, waits for the server's first frame and sends ServerInit. It then
 * starts a sender thread on sendLoop and reads client messages on the calling thread. The reader
 * records pixel format, encodings and update requests under stateMutex_, bumps stateSerial_ and
 * sets wake_. The sender waits on the server's frameChanged_ and answers pending requests. When
 * reading ends, run() shuts the socket down, sets ended_, joins or detaches the sender, and counts
 * the viewer down.
 */
#include "screenshare/rfb/RFBConnection.h"

#include "screenshare/ByteSource.h"
#include "screenshare/Crypto.h"
#include "screenshare/EngineLog.h"
#include "screenshare/Socket.h"
#include "screenshare/VncAuth.h"
#include "screenshare/rfb/RFBMessages.h"
#include "screenshare/rfb/ScreenServer.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace screenshare {

namespace {
std::string hostName()
{
    // One spare zeroed byte, not passed to gethostname, keeps the name terminated even if it is
    // cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}
} // namespace

RFBConnection::RFBConnection(int fd, ScreenServer& server, uint64_t generation)
    : fd_(fd), server_(server), generation_(generation),
      encoder_(server.settings_.rfb.tileSize, server.settings_.rfb.writeChunkBytes, server.settings_.rfb.statsPeriod)
{
}

RFBConnection::~RFBConnection()
{
    if (sender_.joinable())
        sender_.detach(); // only when the sender outlived its wait; it holds this object itself
    // The last thread that could touch the socket is done with it: only now may its number be reused.
    ::close(fd_);
    server_.connectionReleased();
}

bool RFBConnection::send(const std::vector<uint8_t>& bytes) { return sendAll(fd_, bytes.data(), bytes.size()); }

bool RFBConnection::handshake()
{
    // Twelve bytes: the version string without its terminating zero.
    static constexpr char version[] = "RFB 003.008\n";
    if (!sendAll(fd_, version, 12))
        return false;
    char theirs[12];
    // Every 3.x viewer is served the 3.8 sequence.
    if (!readExactly(fd_, theirs, sizeof theirs) || std::memcmp(theirs, "RFB 003.", 8) != 0)
        return false;
    const uint8_t securityTypes[] = {1, 2}; // one type: VNC authentication
    if (!sendAll(fd_, securityTypes, sizeof securityTypes))
        return false;
    uint8_t chosen = 0;
    if (!readExactly(fd_, &chosen, 1) || chosen != 2)
        return false;
    // A short result from secureRandomBytes fails the handshake instead of sending a shorter
    // challenge.
    std::vector<uint8_t> challenge = secureRandomBytes(16);
    if (challenge.size() != 16 || !send(challenge))
        return false;
    uint8_t response[16];
    if (!readExactly(fd_, response, sizeof response))
        return false;

    std::string password = server_.password();
    // An empty session password would let anyone in: no response matches it.
    bool control = false, view = false;
    if (!password.empty()) {
        // Control is tried first, so if both passwords encrypt to the same response the viewer
        // gets control. The view check runs only when the control check fails.
        control = constantTimeEqual(response, VNCDes::encrypt(challenge, password));
        view = !control && constantTimeEqual(response, VNCDes::encrypt(challenge, server_.viewPassword(password)));
    }
    if (!control && !view) {
        // The failure reason is sent without checking whether the write succeeds; the handshake
        // fails either way.
        send(rfb::securityFailure("Authentication failed"));
        return false;
    }
    if (view) {
        viewOnly_ = true;
        engineLogf("%sview-only viewer connected", kLogGeneral);
    }
    // The four zero bytes are the success SecurityResult. The single ClientInit byte must still
    // arrive for the handshake to succeed.
    const uint8_t ok[4] = {0, 0, 0, 0};
    uint8_t clientInit; // the shared flag is ignored: a new viewer never disconnects the others
    return sendAll(fd_, ok, sizeof ok) && readExactly(fd_, &clientInit, 1);
}

FramePtr RFBConnection::waitForFirstFrame()
{
    const auto& rfb = server_.settings_.rfb;
    auto deadline = std::chrono::steady_clock::now() + rfb.firstFrameWaitStep * rfb.firstFrameWaits;
    std::unique_lock lock(server_.frameMutex_);
    // The wait also returns at the deadline with no frame. frame_ is then null, and run() skips
    // straight to viewerDown.
    server_.frameChanged_.wait_until(lock, deadline, [&] { return server_.frame_ || !server_.running_; });
    if (!server_.running_)
        return nullptr;
    // The sender starts from this sequence number, so it does not wake again for the frame
    // ServerInit was built from.
    seenFrameSeq_ = server_.frameSeq_;
    return server_.frame_;
}

void RFBConnection::run()
{
    if (!handshake())
        return;
    // Paired with viewerDown below on every path after a successful handshake, including a missing
    // first frame or a failed ServerInit.
    server_.viewerUp(generation_);
    if (FramePtr first = waitForFirstFrame()) {
        std::string name = server_.settings_.rfb.desktopName ? server_.settings_.rfb.desktopName() : hostName();
        if (name.empty())
            name = "Mac";
        if (send(rfb::serverInit(first->width, first->height, name))) {
            lastW_ = first->width;
            lastH_ = first->height;
            std::promise<void> done;
            senderDone_ = done.get_future();
            // The thread holds its own reference to the connection, so a detached sender keeps the
            // object, and its socket, alive until it returns.
            sender_ = std::thread([self = shared_from_this(), done = std::move(done)]() mutable {
                self->sendLoop();
                done.set_value();
            });
            readClientMessages();

            // Shutting the socket down first makes a sender blocked in a write fail. Setting
            // ended_ and waking the waiters then ends its frame wait.
            shutdownBoth(fd_);
            ended_ = true;
            server_.wakeFrameWaiters();
            // The sender gets senderEndWait to finish. After that it is detached, and the
            // destructor's close waits for its last reference to go.
            if (senderDone_.wait_for(server_.settings_.rfb.senderEndWait) == std::future_status::ready)
                sender_.join();
            else
                sender_.detach();
            // A watching viewer never held anything; letting go for it would disturb one in control.
            if (!viewOnly_)
                server_.input_.releaseAll();
        }
    }
    server_.viewerDown(generation_);
}

void RFBConnection::readClientMessages()
{
    using Type = rfb::ClientMessage::Type;
    SocketByteSource source(fd_);
    rfb::ClientMessage m;
    // The serial is bumped under the same lock as the change, and the sender is woken only after
    // the lock is released.
    auto changeState = [&](auto&& change) {
        {
            std::lock_guard lock(stateMutex_);
            change();
            ++stateSerial_;
        }
        wake_ = true;
        server_.wakeFrameWaiters();
    };
    while (server_.running_) {
        if (!rfb::readClientMessage(source, m))
            return;
        switch (m.type) {
        case Type::SetPixelFormat:
            if (!m.pixelFormat.supported())
                engineLogf("%sunsupported pixel format bpp=%d depth=%d", kLogGeneral, m.pixelFormat.bitsPerPixel,
                           m.pixelFormat.depth);
            changeState([&] {
                pixelFormat_ = m.pixelFormat;
                // The encoder's last sent picture is in the old format, so it is forgotten and a
                // full update is forced.
                forgetLastSent_ = true;
                pendingFull_ = true;
            });
            break;
        case Type::SetEncodings:
            changeState([&] { useZRLE_ = m.listsZRLE; });
            break;
        case Type::FramebufferUpdateRequest:
            changeState([&] {
                if (!m.incremental)
                    pendingFull_ = true;
                pendingRequest_ = true;
            });
            break;
        case Type::KeyEvent:
            if (!viewOnly_)
                server_.input_.key(m.keysym, m.down);
            break;
        case Type::PointerEvent:
            if (!viewOnly_)
                server_.input_.pointer(m.buttonMask, m.x, m.y);
            break;
        case Type::ClientCutText:
            break; // read and dropped
        case Type::Unknown:
            // An unknown message ends the session.
            engineLogf("%sunknown client message %d", kLogGeneral, m.rawType);
            return;
        }
    }
}

bool RFBConnection::sendUpdate(const FramePtr& frame)
{
    bool full, zrle;
    PixelFormat format;
    uint64_t serial;
    {
        std::lock_guard lock(stateMutex_);
        // Without a request nothing is sent. True means no write failed.
        if (!pendingRequest_)
            return true;
        full = pendingFull_;
        zrle = useZRLE_;
        format = pixelFormat_;
        serial = stateSerial_;
        if (forgetLastSent_) {
            // Done under the lock, so a reset asked for by SetPixelFormat is done exactly once.
            encoder_.forgetLastSent();
            forgetLastSent_ = false;
        }
    }
    // Changed rectangles are found outside the lock, so the reader is not held up while frames are
    // compared.
    std::vector<UpdateRect> rects = encoder_.changedRects(*frame, full);
    if (rects.empty())
        return true; // the request stays pending until the picture changes
    {
        std::lock_guard lock(stateMutex_);
        // A request or format that came in meanwhile stays pending and gets its own update.
        if (serial == stateSerial_)
            pendingRequest_ = pendingFull_ = false;
    }
    // The converter and its tables are rebuilt only when the format has changed.
    if (!converter_ || converter_->format() != format)
        converter_ = std::make_unique<PixelConverter>(format);
    return encoder_.send(frame, rects, zrle, *converter_,
                         [this](const uint8_t* data, size_t n) { return sendAll(fd_, data, n); });
}

void RFBConnection::sendLoop()
{
    if (!serveUpdates())
        shutdownBoth(fd_); // a failed write ends the session: the reader's next read fails
}

bool RFBConnection::serveUpdates()
{
    while (server_.running_ && !ended_) {
        FramePtr frame;
        {
            std::unique_lock lock(server_.frameMutex_);
            // The wait wakes on a new frame, on news from the reader, on the session's end or on
            // the server's stop. Otherwise it times out after senderWait and re-checks.
            server_.frameChanged_.wait_for(lock, server_.settings_.rfb.senderWait, [&] {
                return server_.frameSeq_ != seenFrameSeq_ || wake_ || ended_ || !server_.running_;
            });
            seenFrameSeq_ = server_.frameSeq_;
            frame = server_.frame_;
            wake_ = false;
        }
        // Ending is not a write failure, so true keeps sendLoop from shutting the socket down
        // again.
        if (ended_ || !server_.running_)
            return true;
        {
            std::lock_guard lock(stateMutex_);
            // The frame's sequence number has already been taken, so an unrequested frame is
            // skipped. A later request is answered from the next frame seen.
            if (!pendingRequest_)
                continue;
        }
        if (!frame)
            continue;
        if (frame->width == lastW_ && frame->height == lastH_) {
            if (!sendUpdate(frame))
                return false;
            continue;
        }
        // A new size: tell the viewer first; the request is answered in full on the next pass.
        lastW_ = frame->width;
        lastH_ = frame->height;
        // Size and last sent picture are reset before the notice, so the next update is a full one
        // at the new size.
        encoder_.forgetLastSent();
        if (!send(rfb::desktopSizeUpdate(lastW_, lastH_)))
            return false;
        {
            std::lock_guard lock(stateMutex_);
            pendingFull_ = true;
        }
        // Makes the next wait return at once, so the full update goes out without waiting for
        // another frame.
        wake_ = true;
    }
    return true;
}

} // namespace screenshare
