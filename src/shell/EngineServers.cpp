/*
 * Adapts the engine's RFB screen server and stream server to the model's server-control interfaces
 * and routes the engine's callbacks onto the Qt main thread. Each adapter holds a reference to an
 * engine server it does not own and forwards every call to it. Only the start calls add a rule of
 * their own: a port outside 1 to 65535 is dropped before the narrowing cast, so the server simply
 * stays stopped.
 */
#include "shell/EngineServers.h"

#include "platform/SystemInfo.h"
#include "screenshare/EngineSettings.h"
#include "screenshare/Executor.h"
#include "screenshare/rfb/ScreenServer.h"
#include "screenshare/stream/StreamServer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdint>

namespace {
// Ports come from the backend; one outside the TCP range cannot be served and leaves the server stopped,
// as a port that cannot be bound does.
bool validPort(int port)
{
    // Checked before the cast to std::uint16_t, which would otherwise wrap: 70000 would become
    // port 4464, and 0 or a negative port would pass through.
    return port > 0 && port <= 65535;
}
} // namespace

void installQtMainExecutor()
{
    screenshare::setMainExecutor([](std::function<void()> work) {
        // A queued invocation on the application object posts `work` as an event to the main
        // thread's loop. It runs there later, even when called from the main thread itself, and
        // never inline on the caller's thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    });
}

screenshare::EngineSettings agentScreenServerSettings(const SystemInfo& system)
{
    screenshare::EngineSettings settings;
    // The name is fetched anew each time the engine calls this function, not once here, so a later
    // viewer sees a renamed machine.
    settings.rfb.desktopName = [&system] { return system.localizedHostName().toStdString(); };
    return settings;
}

EngineScreenServer::EngineScreenServer(screenshare::ScreenServer& server) : server_(server) {}

void EngineScreenServer::start(int port, const std::string& password)
{
    // An invalid port leaves the server as it was, with no error reported to the caller.
    if (validPort(port))
        server_.start(static_cast<std::uint16_t>(port), password);
}

void EngineScreenServer::stop() { server_.stop(); }
bool EngineScreenServer::isRunning() const { return server_.isRunning(); }
int EngineScreenServer::viewerCount() const { return server_.viewerCount(); }

void EngineScreenServer::setOnViewerChange(std::function<void(int)> callback)
{
    server_.setOnViewerChange(std::move(callback));
}

void EngineScreenServer::setOnViewerDisconnected(std::function<void()> callback)
{
    server_.setOnViewerDisconnected(std::move(callback));
}

EngineStreamServer::EngineStreamServer(screenshare::StreamServer& server) : server_(server) {}

void EngineStreamServer::start(int port, const std::string& password)
{
    if (validPort(port))
        server_.start(static_cast<std::uint16_t>(port), password);
}

void EngineStreamServer::startBridge(int port, const std::string& password, const std::string& vncPassword)
{
    // The same port guard as start(); both passwords are forwarded unchanged.
    if (validPort(port))
        server_.startBridge(static_cast<std::uint16_t>(port), password, vncPassword);
}

void EngineStreamServer::stop() { server_.stop(); }
bool EngineStreamServer::isRunning() const { return server_.isRunning(); }
bool EngineStreamServer::isBridge() const { return server_.isBridge(); }
int EngineStreamServer::viewerCount() const { return server_.viewerCount(); }

void EngineStreamServer::setOnViewerChange(std::function<void(int)> callback)
{
    server_.setOnViewerChange(std::move(callback));
}
