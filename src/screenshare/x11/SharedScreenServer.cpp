// The process-wide RFB server lives here, beside the X11 parts it is built from.
#include "screenshare/rfb/ScreenServer.h"
#include "screenshare/x11/X11ScreenCapture.h"
#include "screenshare/x11/XTestInputSink.h"

namespace screenshare {

namespace {
EngineSettings& sharedSettings()
{
    static EngineSettings settings;
    return settings;
}
} // namespace

void ScreenServer::setSharedSettings(EngineSettings settings) { sharedSettings() = std::move(settings); }

ScreenServer& ScreenServer::shared()
{
    // Never destroyed: its threads may outlive static destruction at exit.
    static ScreenServer* server = [] {
        const EngineSettings& settings = sharedSettings();
        return new ScreenServer(settings, std::make_unique<x11::X11ScreenCapture>(settings.capture),
                                std::make_unique<x11::XTestInputSink>(settings.capture.displayName),
                                [](std::function<void()> work) { mainExecutor()(std::move(work)); });
    }();
    return *server;
}

} // namespace screenshare
