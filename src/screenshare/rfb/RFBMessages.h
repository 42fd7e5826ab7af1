#pragma once

// The RFB messages the server reads and the fixed ones it writes (RFC 6143). The reader works on any
// ByteSource, so tests and fuzz targets can drive it from a buffer.

#include "screenshare/ByteSource.h"
#include "screenshare/rfb/PixelFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace screenshare::rfb {

inline constexpr int32_t kEncodingRaw = 0;
inline constexpr int32_t kEncodingZRLE = 16;
inline constexpr int32_t kEncodingDesktopSize = -223;

struct ClientMessage {
    enum class Type { SetPixelFormat, SetEncodings, FramebufferUpdateRequest, KeyEvent, PointerEvent, ClientCutText, Unknown };
    Type type = Type::Unknown;
    uint8_t rawType = 0;
    PixelFormat pixelFormat;      // SetPixelFormat
    bool listsZRLE = false;       // SetEncodings
    bool incremental = false;     // FramebufferUpdateRequest (its rectangle is not kept: updates cover the frame)
    bool down = false;            // KeyEvent
    uint32_t keysym = 0;          // KeyEvent
    uint8_t buttonMask = 0;       // PointerEvent
    uint16_t x = 0, y = 0;        // PointerEvent
};

// Reads one client-to-server message. A cut text is read and dropped whatever its length. An unknown
// type is returned as Unknown with nothing further read (the stream cannot be resynchronised). False
// when the source ends or fails.
bool readClientMessage(ByteSource& source, ClientMessage& message);

// ServerInit: the framebuffer size, the server's pixel format and the desktop name.
std::vector<uint8_t> serverInit(int width, int height, const std::string& name);
// A FramebufferUpdate with one DesktopSize pseudo-rectangle.
std::vector<uint8_t> desktopSizeUpdate(int width, int height);
// SecurityResult "failed" with its reason.
std::vector<uint8_t> securityFailure(const std::string& reason);

} // namespace screenshare::rfb
