// The process-wide stream server lives here, beside the X11 parts it is built from.
#include "screenshare/StreamServer.h"
#include "screenshare/x11/X11ScreenCapture.h"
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
        return new StreamServer(std::move(parts), settings);
    }();
    return *server;
}

} // namespace screenshare
