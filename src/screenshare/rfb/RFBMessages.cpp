/*
 * Parses one client-to-server RFB message into a ClientMessage and builds fixed server messages as
 * byte vectors. readClientMessage reads the type byte, then exactly that type's fixed body, and
 * keeps only the fields the server uses. The builders write big-endian fields at fixed offsets.
 */
#include "screenshare/rfb/RFBMessages.h"

#include "screenshare/Socket.h"

namespace screenshare::rfb {

bool readClientMessage(ByteSource& source, ClientMessage& m)
{
    using Type = ClientMessage::Type;
    // Reset so that no field of an earlier message survives into this one.
    m = ClientMessage{};
    if (!source.readExactly(&m.rawType, 1))
        return false;
    switch (m.rawType) {
    case 0: {
        uint8_t b[19];
        if (!source.readExactly(b, sizeof b))
            return false;
        m.type = Type::SetPixelFormat;
        // Three padding bytes come before the 16-byte pixel format.
        m.pixelFormat = PixelFormat::fromWire(b + 3);
        return true;
    }
    case 2: {
        uint8_t b[3];
        if (!source.readExactly(b, sizeof b))
            return false;
        m.type = Type::SetEncodings;
        // After one padding byte comes a 16-bit count. Every 4-byte entry is read even after ZRLE
        // is seen, so the next message starts at the right byte.
        for (uint16_t n = getBE16(b + 1); n > 0; --n) {
            uint8_t e[4];
            if (!source.readExactly(e, sizeof e))
                return false;
            if (static_cast<int32_t>(getBE32(e)) == kEncodingZRLE)
                m.listsZRLE = true;
        }
        return true;
    }
    case 3: {
        uint8_t b[9];
        if (!source.readExactly(b, sizeof b))
            return false;
        m.type = Type::FramebufferUpdateRequest;
        // The other eight bytes are the rectangle, read only to consume it.
        m.incremental = b[0] != 0;
        return true;
    }
    case 4: {
        uint8_t b[7];
        if (!source.readExactly(b, sizeof b))
            return false;
        m.type = Type::KeyEvent;
        m.down = b[0] != 0;
        m.keysym = getBE32(b + 3);
        return true;
    }
    case 5: {
        uint8_t b[5];
        if (!source.readExactly(b, sizeof b))
            return false;
        m.type = Type::PointerEvent;
        m.buttonMask = b[0];
        m.x = getBE16(b + 1);
        m.y = getBE16(b + 3);
        return true;
    }
    case 6: {
        uint8_t b[7];
        if (!source.readExactly(b, sizeof b))
            return false;
        m.type = Type::ClientCutText;
        // The length is the peer's word: skipped in bounded chunks, never allocated.
        return source.discard(getBE32(b + 3));
    }
    default:
        m.type = Type::Unknown;
        return true;
    }
}

std::vector<uint8_t> serverInit(int width, int height, const std::string& name)
{
    // A 24-byte header (sizes, 16-byte pixel format, name length) comes first, then the name: a
    // name of 4 characters gives 28 bytes.
    std::vector<uint8_t> m(24 + name.size());
    putBE16(&m[0], static_cast<uint16_t>(width));
    putBE16(&m[2], static_cast<uint16_t>(height));
    PixelFormat::server().toWire(&m[4]);
    putBE32(&m[20], static_cast<uint32_t>(name.size()));
    std::copy(name.begin(), name.end(), m.begin() + 24);
    return m;
}

std::vector<uint8_t> desktopSizeUpdate(int width, int height)
{
    // The zero fill supplies message type 0, the padding, and an x and y of 0.
    std::vector<uint8_t> m(16, 0);
    putBE16(&m[2], 1);
    putBE16(&m[8], static_cast<uint16_t>(width));
    putBE16(&m[10], static_cast<uint16_t>(height));
    putBE32(&m[12], static_cast<uint32_t>(kEncodingDesktopSize));
    return m;
}

std::vector<uint8_t> securityFailure(const std::string& reason)
{
    std::vector<uint8_t> m(8 + reason.size());
    // Status 1 means failed; the reason's length and bytes follow.
    putBE32(&m[0], 1);
    putBE32(&m[4], static_cast<uint32_t>(reason.size()));
    std::copy(reason.begin(), reason.end(), m.begin() + 8);
    return m;
}

} // namespace screenshare::rfb
