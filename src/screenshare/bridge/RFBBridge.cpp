#include "screenshare/bridge/RFBBridge.h"

#include "screenshare/EngineLog.h"
#include "screenshare/Socket.h"
#include "screenshare/VncAuth.h"
#include "screenshare/bridge/ListenerOwners.h"

#include <libyuv/scale_argb.h>

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace screenshare {

namespace {

constexpr int32_t kEncodingZRLE = 16;
constexpr int32_t kEncodingRaw = 0;
constexpr int32_t kEncodingDesktopSize = -223;
constexpr int32_t kEncodingLastRect = -224;
constexpr uint8_t kSecurityVNC = 2;
// A refusal or authentication reason is shown, not stored: the first 4 KiB are plenty, and a longer
// announced length is not waited for.
constexpr uint32_t kMaxReasonBytes = 4096;
// Rectangle data arrives in steps of this size, so memory follows the bytes received rather than
// the length announced.
constexpr size_t kReceiveStep = 1 << 20;

// Reads a reason (length and text) as the service sends it after a refusal; nothing when either
// read fails. Only the first kMaxReasonBytes are read.
std::optional<std::string> readReason(ByteSource& in)
{
    uint8_t len[4];
    if (!in.readExactly(len, 4))
        return std::nullopt;
    std::string reason(std::min(getBE32(len), kMaxReasonBytes), '\0');
    if (!in.readExactly(reinterpret_cast<uint8_t*>(reason.data()), reason.size()))
        return std::nullopt;
    return reason;
}

bool validSize(int width, int height)
{
    return width >= 1 && width <= RFBBridge::kMaxFramebufferSide && height >= 1
           && height <= RFBBridge::kMaxFramebufferSide;
}

std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

RFBBridge::RFBBridge(std::string host, uint16_t port, std::string password, std::vector<uid_t> expectedOwners,
                     std::chrono::milliseconds writeTimeout)
    : host_(std::move(host)), port_(port), password_(std::move(password)), expectedOwners_(std::move(expectedOwners)),
      writeTimeout_(writeTimeout)
{
}

RFBBridge::RFBBridge(std::string host, uint16_t port, std::string password)
    : RFBBridge(std::move(host), port, std::move(password), defaultServiceOwners())
{
}

RFBBridge::~RFBBridge()
{
    stop();
    if (thread_.joinable()) {
        // Released from its own onClosed: run() touches nothing after that callback returns.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void RFBBridge::start()
{
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] {
        setCurrentThreadName("orvy-rfb-bridge");
        run();
    });
}

void RFBBridge::stop()
{
    stopped_ = true;
    // Shut down only: the blocked read returns and the reader thread closes the descriptor itself,
    // so no read or write can reach a number the system has handed out again.
    std::lock_guard fdGuard(fdLock_);
    if (fd_ >= 0)
        shutdownBoth(fd_);
}

void RFBBridge::closeSocket()
{
    {
        std::lock_guard fdGuard(fdLock_);
        if (fd_ < 0)
            return;
        shutdownBoth(fd_); // ends a write that blocks while holding wlock_
    }
    std::lock_guard writeGuard(wlock_);
    std::lock_guard fdGuard(fdLock_);
    ::close(fd_);
    fd_ = -1;
}

void RFBBridge::run()
{
    int s = connectTcp(host_, port_);
    if (s < 0) {
        int error = errno;
        // Running out of descriptors is the one way creating the socket fails; connect never gives it.
        if (error == EMFILE || error == ENFILE)
            return fail("socket failed");
        return fail("connect to screensharingd failed (" + std::to_string(error) + ")");
    }
    setNoDelay(s);
    {
        std::lock_guard fdGuard(fdLock_);
        fd_ = s;
        if (stopped_) // stopped while connecting: the first read fails like any stopped read
            shutdownBoth(s);
    }
    // The password goes only to a service whose listening socket belongs to an expected user.
    std::string refusal = serviceOwnerRefusal(port_, loopbackListenerOwners(port_), expectedOwners_);
    if (!refusal.empty())
        return fail(refusal);

    SocketByteSource in(s);
    if (Failure failure = session(in))
        return fail(*failure); // the last thing run() does: onClosed may release this bridge
    closeSocket();
}

void RFBBridge::runSession(ByteSource& in)
{
    if (Failure failure = session(in))
        fail(*failure);
}

void RFBBridge::fail(const std::string& message)
{
    engineLog(kLogBridge + message);
    closeSocket();
    inflater_.end();
    ready_ = false;
    if (onClosed)
        onClosed(message);
}

RFBBridge::Failure RFBBridge::session(ByteSource& in)
{
    int width = 0;
    int height = 0;
    if (Failure failure = handshake(in, width, height))
        return failure;
    ready_ = true;
    if (onReady)
        onReady(width, height);
    requestUpdate(false);
    return messageLoop(in);
}

RFBBridge::Failure RFBBridge::handshake(ByteSource& in, int& width, int& height)
{
    uint8_t version[12];
    if (!in.readExactly(version, sizeof version) || std::memcmp(version, "RFB ", 4) != 0)
        return "no RFB banner";
    // Whatever the service announced, we speak 3.8.
    send(reinterpret_cast<const uint8_t*>("RFB 003.008\n"), 12);

    uint8_t count = 0;
    if (!in.readExactly(&count, 1))
        return "no security list";
    if (count == 0) {
        std::optional<std::string> reason = readReason(in);
        if (!reason)
            return "refused";
        return "server refused: " + *reason;
    }
    uint8_t types[255];
    if (!in.readExactly(types, count))
        return "security list short";
    if (std::find(types, types + count, kSecurityVNC) == types + count) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i ? ", " : "") + std::to_string(types[i]);
        return "VNC password auth not offered ([" + list + "])";
    }
    send(&kSecurityVNC, 1);
    uint8_t challenge[16];
    if (!in.readExactly(challenge, sizeof challenge))
        return "no challenge";
    std::vector<uint8_t> response = VNCDes::encrypt(challenge, password_);
    send(response.data(), response.size());
    uint8_t result[4];
    if (!in.readExactly(result, sizeof result))
        return "no auth result";
    if (getBE32(result) != 0) {
        std::optional<std::string> reason = readReason(in);
        return reason ? "authentication failed: " + *reason : std::string("authentication failed");
    }

    const uint8_t clientInit = 1; // shared: other viewers of the service stay connected
    send(&clientInit, 1);
    uint8_t serverInit[24];
    if (!in.readExactly(serverInit, sizeof serverInit) || !in.discard(getBE32(serverInit + 20)))
        return "no ServerInit";
    width = getBE16(serverInit);
    height = getBE16(serverInit + 2);
    if (!validSize(width, height))
        return "bad framebuffer size " + sizeText(width, height);
    if (Failure failure = resize(width, height))
        return failure;

    // 32 bits a pixel, depth 24, little-endian true colour with red at 16, green at 8 and blue at 0:
    // in memory B, G, R, X, the engine's frame format, so Raw rows are copied as they come.
    uint8_t pixelFormat[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    send(pixelFormat, sizeof pixelFormat);
    uint8_t encodings[4 + 4 * 4] = {2, 0, 0, 4};
    const int32_t wanted[] = {kEncodingZRLE, kEncodingRaw, kEncodingDesktopSize, kEncodingLastRect};
    for (int i = 0; i < 4; ++i)
        putBE32(encodings + 4 + 4 * i, uint32_t(wanted[i]));
    send(encodings, sizeof encodings);
    return std::nullopt;
}

RFBBridge::Failure RFBBridge::messageLoop(ByteSource& in)
{
    // A read that fails after stop() is the stop, not a failure.
    auto ended = [this]() -> Failure {
        if (stopped_)
            return std::nullopt;
        return "connection closed";
    };
    while (!stopped_) {
        uint8_t type = 0;
        if (!in.readExactly(&type, 1))
            return ended();
        switch (type) {
        case 0: // FramebufferUpdate
            if (Failure failure = readUpdate(in))
                return failure;
            requestUpdate(true);
            break;
        case 1: { // SetColourMapEntries: not used with true colour; dropped
            uint8_t header[5];
            if (!in.readExactly(header, sizeof header))
                return ended();
            in.discard(uint64_t(getBE16(header + 3)) * 6);
            break;
        }
        case 2: // Bell
            break;
        case 3: { // ServerCutText: dropped in chunks, whatever its announced length
            uint8_t header[7];
            if (!in.readExactly(header, sizeof header))
                return ended();
            in.discard(getBE32(header + 3));
            break;
        }
        default:
            return "unknown server message " + std::to_string(type);
        }
    }
    return std::nullopt;
}

RFBBridge::Failure RFBBridge::readUpdate(ByteSource& in)
{
    uint8_t header[3];
    if (!in.readExactly(header, sizeof header))
        return "short update";
    const int count = getBE16(header + 1);
    bool handled = false;
    for (int i = 0; i < count; ++i) {
        uint8_t rect[12];
        if (!in.readExactly(rect, sizeof rect))
            return "short rect";
        int x = getBE16(rect), y = getBE16(rect + 2), w = getBE16(rect + 4), h = getBE16(rect + 6);
        int32_t encoding = int32_t(getBE32(rect + 8));
        if (encoding == kEncodingLastRect)
            break;
        Failure failure;
        if (encoding == kEncodingDesktopSize) {
            failure = validSize(w, h) ? resize(w, h) : Failure("bad framebuffer size " + sizeText(w, h));
            if (!failure && onResized)
                onResized(w, h);
        }
        else if (encoding == kEncodingZRLE)
            failure = readZRLE(in, x, y, w, h);
        else if (encoding == kEncodingRaw)
            failure = readRaw(in, x, y, w, h);
        else
            failure = "unsupported encoding " + std::to_string(encoding);
        if (failure)
            return failure;
        handled = true;
    }
    if (handled) {
        std::lock_guard guard(fbLock_);
        dirty_ = true;
    }
    return std::nullopt;
}

bool RFBBridge::readIntoReceiveBuffer(ByteSource& in, size_t length)
{
    size_t have = 0;
    while (have < length) {
        size_t step = std::min(length - have, kReceiveStep);
        if (receive_.size() < have + step)
            receive_.resize(have + step);
        if (!in.readExactly(receive_.data() + have, step))
            return false;
        have += step;
    }
    return true;
}

bool RFBBridge::rectInside(int x, int y, int w, int h)
{
    std::lock_guard guard(fbLock_);
    return x + w <= fbWidth_ && y + h <= fbHeight_;
}

RFBBridge::Failure RFBBridge::readZRLE(ByteSource& in, int x, int y, int w, int h)
{
    uint8_t lengthBytes[4];
    if (!in.readExactly(lengthBytes, 4))
        return "short zrle";
    uint32_t length = getBE32(lengthBytes);
    if (length > kMaxZRLELength || !readIntoReceiveBuffer(in, length))
        return "bad zrle length";
    // The rectangle is checked before inflating, so the output bound below is a framebuffer's worth.
    if (!rectInside(x, y, w, h))
        return "zrle decode error";
    std::optional<size_t> produced = inflater_.inflateAll(receive_.data(), length, zrleMaxInflatedBytes(w, h));
    if (!produced)
        return "zrle decode error";
    std::lock_guard guard(fbLock_);
    if (!decodeZRLE(inflater_.output(), *produced, BGRAView{fb_.get(), fbWidth_, fbHeight_}, x, y, w, h))
        return "zrle decode error";
    return std::nullopt;
}

RFBBridge::Failure RFBBridge::readRaw(ByteSource& in, int x, int y, int w, int h)
{
    const size_t rowBytes = size_t(w) * 4;
    if (rowBytes == 0 || h == 0)
        return std::nullopt;
    if (!rectInside(x, y, w, h)) // outside the framebuffer: read and dropped
        return in.discard(uint64_t(rowBytes) * uint64_t(h)) ? Failure() : Failure("short raw");
    const int rowsPerStep = int(std::max<size_t>(1, kReceiveStep / rowBytes));
    for (int row = 0; row < h; row += rowsPerStep) {
        int rows = std::min(rowsPerStep, h - row);
        if (!readIntoReceiveBuffer(in, rowBytes * size_t(rows)))
            return "short raw";
        std::lock_guard guard(fbLock_);
        const size_t stride = size_t(fbWidth_) * 4;
        for (int r = 0; r < rows; ++r)
            std::memcpy(fb_.get() + size_t(y + row + r) * stride + size_t(x) * 4, receive_.data() + size_t(r) * rowBytes,
                        rowBytes);
    }
    return std::nullopt;
}

RFBBridge::Failure RFBBridge::resize(int width, int height)
{
    // Allocated before taking the lock, so a render is not held up by a large allocation.
    std::unique_ptr<uint8_t, FreeDeleter> pixels(static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4)));
    if (!pixels)
        return "bad framebuffer size " + sizeText(width, height);
    std::lock_guard guard(fbLock_);
    fbWidth_ = width;
    fbHeight_ = height;
    fb_ = std::move(pixels);
    return std::nullopt;
}

bool RFBBridge::render(uint8_t* dst, int dstStride, int width, int height)
{
    std::lock_guard guard(fbLock_);
    if (fbWidth_ <= 0 || fbHeight_ <= 0 || !fb_ || !dst || width <= 0 || height <= 0)
        return false;
    const int srcStride = fbWidth_ * 4;
    if (width == fbWidth_ && height == fbHeight_) {
        for (int row = 0; row < height; ++row)
            std::memcpy(dst + size_t(row) * size_t(dstStride), fb_.get() + size_t(row) * size_t(srcStride),
                        size_t(srcStride));
        return true;
    }
    return libyuv::ARGBScale(fb_.get(), srcStride, fbWidth_, fbHeight_, dst, dstStride, width, height,
                             libyuv::kFilterBox)
           == 0;
}

bool RFBBridge::takeDirty()
{
    std::lock_guard guard(fbLock_);
    return std::exchange(dirty_, false);
}

RFBBridge::Snapshot RFBBridge::snapshot() const
{
    std::lock_guard guard(fbLock_);
    Snapshot copy{fbWidth_, fbHeight_, {}};
    if (fb_)
        copy.pixels.assign(fb_.get(), fb_.get() + size_t(fbWidth_) * size_t(fbHeight_) * 4);
    return copy;
}

void RFBBridge::requestUpdate(bool incremental)
{
    int width, height;
    {
        std::lock_guard guard(fbLock_);
        width = fbWidth_;
        height = fbHeight_;
    }
    if (width < 1 || width > 65535 || height < 0 || height > 65535)
        return;
    uint8_t message[10] = {3, uint8_t(incremental ? 1 : 0), 0, 0, 0, 0};
    putBE16(message + 6, uint16_t(width));
    putBE16(message + 8, uint16_t(height));
    send(message, sizeof message);
}

void RFBBridge::pointer(uint8_t mask, int x, int y)
{
    if (!ready_)
        return;
    int width, height;
    {
        std::lock_guard guard(fbLock_);
        width = fbWidth_;
        height = fbHeight_;
    }
    x = std::clamp(x, 0, std::max(0, width - 1));
    y = std::clamp(y, 0, std::max(0, height - 1));
    uint8_t message[6] = {5, mask};
    putBE16(message + 2, uint16_t(x));
    putBE16(message + 4, uint16_t(y));
    send(message, sizeof message);
}

void RFBBridge::key(uint32_t sym, bool down)
{
    if (!ready_)
        return;
    uint8_t message[8] = {4, uint8_t(down ? 1 : 0), 0, 0};
    putBE32(message + 4, sym);
    send(message, sizeof message);
}

void RFBBridge::send(const uint8_t* bytes, size_t length)
{
    std::lock_guard guard(wlock_);
    if (fd_ < 0)
        return;
    // A failed write is given up silently: the read side reports it. A service that has taken nothing
    // for the whole time-out has stopped reading: the session ends (part of a message may be out, so
    // the stream could not go on anyway), which wakes the reader and fails every later write at once.
    if (!sendAllWithin(fd_, bytes, length, writeTimeout_) && errno == ETIMEDOUT) {
        engineLogf("%sthe service took no input for %lld ms", kLogBridge,
                   static_cast<long long>(writeTimeout_.count()));
        shutdownBoth(fd_); // wlock_ keeps the descriptor from being closed meanwhile
    }
}

} // namespace screenshare
