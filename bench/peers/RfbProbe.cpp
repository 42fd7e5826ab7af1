/*
 * Implements the measuring RFB viewer over one blocking TCP socket. connect performs the 3.8
 * handshake with VNC authentication, then sends SetPixelFormat and SetEncodings; requestUpdate and
 * sendKey write client messages; waitUpdate reads server messages until a FramebufferUpdate,
 * skipping the others, and readUpdateBody tallies its bytes and covered area; drain alternates
 * waitUpdate and requestUpdate. Every failure records its reason through fail, which error() then
 * reports.
 */
#include "RfbProbe.h"

#include "screenshare/Socket.h"
#include "screenshare/VncAuth.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace peers {

using namespace screenshare;
using Clock = std::chrono::steady_clock;

namespace {
// RFB encoding numbers; signed because the rectangle header's encoding field is compared as a
// signed value, so negative pseudo-encodings land in the unexpected-encoding branch.
constexpr std::int32_t kRaw = 0;
constexpr std::int32_t kCopyRect = 1;
constexpr std::int32_t kZRLE = 16;

bool readable(int fd, std::chrono::milliseconds bound)
{
    pollfd p{fd, POLLIN, 0};
    // poll returns 0 on timeout and -1 on error; both read as false.
    return ::poll(&p, 1, int(bound.count())) > 0;
}
} // namespace

RfbProbe::~RfbProbe()
{
    // fd_ stays -1 until connectTcp succeeds, so only a descriptor that connect obtained is
    // closed.
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns false so call sites can write `return fail(...)` or `sendAll(...) || fail(...)`.
bool RfbProbe::fail(std::string why)
{
    error_ = std::move(why);
    return false;
}

bool RfbProbe::connect(std::uint16_t port, const std::string& password, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    // Retries every 50 ms while connectTcp fails, as before the server binds; the deadline is
    // checked after a failed attempt, so at least one attempt is made.
    while ((fd_ = connectTcp("127.0.0.1", port)) < 0) {
        if (Clock::now() >= deadline)
            return fail("nothing listens on port " + std::to_string(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    setNoDelay(fd_);
    // A server that stops answering ends the measurement instead of hanging it.
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // The server's version string is read and ignored; the reply is always 3.8.
    std::uint8_t version[12];
    if (!readExactly(fd_, version, 12) || !sendAll(fd_, "RFB 003.008\n", 12))
        return fail("no protocol version");
    std::uint8_t count = 0;
    // A count of zero means the server refuses; its reason string is not read.
    if (!readExactly(fd_, &count, 1) || count == 0)
        return fail("no security types");
    std::vector<std::uint8_t> types(count);
    if (!readExactly(fd_, types.data(), count))
        return fail("security types cut off");
    bool offersVncAuth = false;
    for (auto t : types)
        offersVncAuth |= t == 2;
    // Type 2 is VNC authentication, the only type this viewer answers.
    const std::uint8_t chosen = 2;
    if (!offersVncAuth || !sendAll(fd_, &chosen, 1))
        return fail("VNC authentication not offered");
    std::uint8_t challenge[16];
    if (!readExactly(fd_, challenge, 16))
        return fail("no challenge");
    auto response = VNCDes::encrypt(challenge, password);
    std::uint8_t result[4];
    // SecurityResult is a 32-bit big-endian word; only 0 is success.
    if (!sendAll(fd_, response.data(), response.size()) || !readExactly(fd_, result, 4) || getBE32(result) != 0)
        return fail("authentication refused");

    // A nonzero shared flag asks the server to keep other viewers connected.
    const std::uint8_t shared = 1;
    std::uint8_t init[24];
    if (!sendAll(fd_, &shared, 1) || !readExactly(fd_, init, 24))
        return fail("no ServerInit");
    // ServerInit: width and height, a 16-byte pixel format, then the name's length at offset 20;
    // the name is discarded.
    width_ = getBE16(init);
    height_ = getBE16(init + 2);
    if (!discardExactly(fd_, getBE32(init + 20)))
        return fail("ServerInit name cut off");

    // 32 bits a pixel, depth 24, little-endian, red in bits 16-23: what all three serve natively.
    std::uint8_t format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    // SetEncodings: type 2, a padding byte and a big-endian count of 3, then the encodings in
    // order of preference.
    std::uint8_t encodings[4 + 3 * 4] = {2, 0, 0, 3};
    putBE32(encodings + 4, std::uint32_t(kZRLE));
    putBE32(encodings + 8, std::uint32_t(kCopyRect));
    putBE32(encodings + 12, std::uint32_t(kRaw));
    if (!sendAll(fd_, format, sizeof format) || !sendAll(fd_, encodings, sizeof encodings))
        return fail("connection lost while setting the format");
    return true;
}

bool RfbProbe::requestUpdate(bool incremental)
{
    // FramebufferUpdateRequest: type 3, the incremental flag, x and y zero, then the whole
    // screen's size.
    std::uint8_t request[10] = {3, std::uint8_t(incremental ? 1 : 0), 0, 0, 0, 0};
    putBE16(request + 6, std::uint16_t(width_));
    putBE16(request + 8, std::uint16_t(height_));
    return sendAll(fd_, request, sizeof request) || fail("connection lost");
}

bool RfbProbe::sendKey(std::uint32_t keysym, bool down)
{
    // KeyEvent: type 4, the down flag, two padding bytes, then the keysym.
    std::uint8_t event[8] = {4, std::uint8_t(down ? 1 : 0), 0, 0};
    putBE32(event + 4, keysym);
    return sendAll(fd_, event, sizeof event) || fail("connection lost");
}

bool RfbProbe::readUpdateBody(UpdateRead& read)
{
    std::uint8_t header[3];
    // Padding and the rectangle count; waitUpdate already read the type byte, hence bytes starts
    // at 4.
    if (!readExactly(fd_, header, 3))
        return fail("update cut off");
    read.bytes = 4;
    for (int i = 0, n = getBE16(header + 1); i < n; ++i) {
        std::uint8_t rect[12];
        if (!readExactly(fd_, rect, 12))
            return fail("rectangle cut off");
        read.bytes += 12;
        // 64 bits so that w * h * 4 cannot overflow for 65535x65535.
        const std::uint64_t w = getBE16(rect + 4), h = getBE16(rect + 6);
        const auto encoding = std::int32_t(getBE32(rect + 8));
        std::uint64_t body = 0;
        if (encoding == kRaw) {
            // Four bytes a pixel because connect asked for 32 bits a pixel.
            body = w * h * 4;
        } else if (encoding == kCopyRect) {
            body = 4;
        } else if (encoding == kZRLE) {
            // ZRLE data follows its 4-byte length and is skipped undecoded. Example: one 1920x1080
            // ZRLE rectangle of 50000 bytes gives bytes 4 + 12 + 4 + 50000 = 50020 and area
            // 2073600.
            std::uint8_t length[4];
            if (!readExactly(fd_, length, 4))
                return fail("ZRLE length cut off");
            read.bytes += 4;
            body = getBE32(length);
        } else {
            return fail("unexpected encoding " + std::to_string(encoding));
        }
        if (!discardExactly(fd_, body))
            return fail("rectangle data cut off");
        read.bytes += body;
        // Areas are summed, so overlapping rectangles count twice.
        read.area += w * h;
    }
    return true;
}

std::optional<UpdateRead> RfbProbe::waitUpdate(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (true) {
        // Recomputed each pass because skipped messages use up time.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A timeout returns nothing without setting error_, so callers tell a quiet server from a
        // broken one by error().
        if (left.count() < 0 || !readable(fd_, left))
            return std::nullopt;
        std::uint8_t type = 0;
        // Also reached when SO_RCVTIMEO expires mid-message.
        if (!readExactly(fd_, &type, 1)) {
            fail("connection closed");
            return std::nullopt;
        }
        std::uint8_t skip[7];
        switch (type) {
        case 0: {
            UpdateRead read;
            if (!readUpdateBody(read))
                return std::nullopt;
            return read;
        }
        case 1: // colour map entries
            // SetColourMapEntries: padding, first colour and count, then 6 bytes per entry.
            if (!readExactly(fd_, skip, 5) || !discardExactly(fd_, 6ull * getBE16(skip + 3))) {
                fail("colour map cut off");
                return std::nullopt;
            }
            break;
        case 2: // bell
            break;
        case 3: // cut text
            // ServerCutText: three padding bytes and a 4-byte length.
            if (!readExactly(fd_, skip, 7) || !discardExactly(fd_, getBE32(skip + 3))) {
                fail("cut text cut off");
                return std::nullopt;
            }
            break;
        default:
            // An unknown type has no known length, so the stream cannot be resynchronised.
            fail("unexpected message type " + std::to_string(type));
            return std::nullopt;
        }
    }
}

bool RfbProbe::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    // Each update is answered with a fresh incremental request, so the last request is left
    // outstanding once the server falls quiet.
    while (waitUpdate(quiet)) {
        // The bound is only checked after an update arrives.
        if (Clock::now() >= deadline || !requestUpdate(true))
            return false;
    }
    // The loop also ends on a failure; error_ is never cleared, so any earlier failure makes drain
    // false.
    return error_.empty();
}

} // namespace peers
