#pragma once

// The one RFB viewer every server of the comparison is measured with. It advertises ZRLE, CopyRect
// and Raw (nothing else, so every server answers in encodings it can count without decoding), asks
// for 32-bit true colour, and reads every message to its last byte.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace peers {

struct UpdateRead {
    std::size_t bytes = 0;      // the whole message, header included
    std::uint64_t area = 0;     // pixels its rectangles cover
};

class RfbProbe {
public:
    RfbProbe() = default;
    ~RfbProbe();
    RfbProbe(const RfbProbe&) = delete;
    RfbProbe& operator=(const RfbProbe&) = delete;

    // Connects (retrying while the server is still starting, up to the bound), authenticates with
    // VNC authentication and sets the pixel format and encodings. False with the reason in error().
    bool connect(std::uint16_t port, const std::string& password, std::chrono::milliseconds bound);
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    bool requestUpdate(bool incremental);
    bool sendKey(std::uint32_t keysym, bool down);

    // The next framebuffer update, read whole; other server messages are read and skipped. Nothing
    // when none starts within the bound or the connection fails (see error()).
    std::optional<UpdateRead> waitUpdate(std::chrono::milliseconds bound);
    // Reads updates, asking for the next one after each, until none comes for `quiet`; false when
    // the screen keeps changing past the bound.
    bool drain(std::chrono::milliseconds quiet, std::chrono::milliseconds bound);

private:
    bool fail(std::string why);
    bool readUpdateBody(UpdateRead& read);

    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::string error_;
};

} // namespace peers
