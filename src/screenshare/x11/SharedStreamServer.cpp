// The process-wide stream server lives here, beside the X11 parts it is built from.
#include "screenshare/bridge/RFBBridgeFeed.h"
#include "screenshare/stream/StreamServer.h"
#include "screenshare/x11/X11ScreenCapture.h"
#include "screenshare/x11/XDisplay.h"
#include "screenshare/x11/XTestInputSink.h"

namespace screenshare {

namespace {
StreamServerSettings& sharedSettings()
{
    static StreamServerSettings settings;
    return settings;
}
} // namespace

void StreamServer::setSharedSettings(StreamServerSettings settings) { sharedSettings() = std::move(settings); }

StreamServer& StreamServer::shared()
{
    // Never destroyed, like its input sink: its threads may outlive static destruction at exit.
    static StreamServer* server = [] {
        const StreamServerSettings& settings = sharedSettings();
        StreamServerParts parts;
        parts.mainExecutor = [](std::function<void()> work) { mainExecutor()(std::move(work)); };
        parts.makeCapture = [](const CaptureSettings& capture) {
            return std::make_unique<x11::X11ScreenCapture>(capture);
        };
        parts.inputSink = new x11::XTestInputSink(settings.capture.displayName);
        BridgeFeedSettings bridge;
        // The bridge sizes the stream from the service's framebuffer and the main display; without a
        // display (the login-window instance) the framebuffer's own size is used.
        bridge.mainDisplaySize = [displayName = settings.capture.displayName]() -> std::pair<int, int> {
            std::string error;
            auto display = x11::XDisplay::open(displayName, error);
            if (!display)
                return {0, 0};
            x11::Rect output = display->primaryOutput();
            return {output.width, output.height};
        };
        parts.makeBridgeFeed = rfbBridgeFeedFactory(std::move(bridge));
        return new StreamServer(std::move(parts), settings);
    }();
    return *server;
}

} // namespace screenshare
