// The RFB server's reader of client messages, fed arbitrary bytes: every message in the input is read
// until the input ends or a type the stream cannot be resynchronised after.
#include "screenshare/rfb/RFBMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    screenshare::BufferSource source({data, size});
    screenshare::rfb::ClientMessage message;
    while (screenshare::rfb::readClientMessage(source, message)) {
        if (message.type == screenshare::rfb::ClientMessage::Type::Unknown)
            break;
    }
    return 0;
}
