// The RFB client of the bridge, fed a whole session from a hostile service: the handshake, then
// framebuffer updates (Raw and ZRLE through the connection's inflate stream), resizes and other
// server messages. Nothing is sent anywhere: without a socket the bridge drops its writes.
#include "screenshare/EngineLog.h"
#include "screenshare/bridge/RFBBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input ends the session with a log line; the fuzzer's output is no place for them.
    static const bool quiet = (screenshare::setLogSink([](const std::string&) {}), true);
    (void)quiet;
    screenshare::RFBBridge bridge("127.0.0.1", 5900, "secret");
    screenshare::BufferSource source({data, size});
    bridge.runSession(source);
    return 0;
}
