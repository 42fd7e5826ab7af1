#pragma once

#include "model/ServerControl.h"

#include <functional>

class SystemInfo;

namespace screenshare {
class ScreenServer;
class StreamServer;
struct EngineSettings;
} // namespace screenshare

// The engine's two process-wide servers as the model sees them. The engine is free of Qt; these adapters
// are where its threads meet the main event loop.

// Makes every callback of the engine's servers run queued on the Qt main thread. Call once, before the
// first use of a server, after the application object exists.
void installQtMainExecutor();

// The RFB server's settings in the agent: ServerInit names the desktop as its owner named the machine
// (hostnamed's pretty name), else by the host name. The name is asked on each viewer's own thread,
// never on the main one; `system` must outlive the server.
screenshare::EngineSettings agentScreenServerSettings(const SystemInfo& system);

class EngineScreenServer : public ServerControl {
public:
    explicit EngineScreenServer(screenshare::ScreenServer& server);
    void start(int port, const std::string& password) override;
    void stop() override;
    bool isRunning() const override;
    int viewerCount() const override;
    void setOnViewerChange(std::function<void(int viewers)> callback) override;
    // Called on the main thread each time the server's list of connections becomes empty.
    void setOnViewerDisconnected(std::function<void()> callback);

private:
    screenshare::ScreenServer& server_;
};

class EngineStreamServer : public StreamServerControl {
public:
    explicit EngineStreamServer(screenshare::StreamServer& server);
    void start(int port, const std::string& password) override;
    void startBridge(int port, const std::string& password, const std::string& vncPassword) override;
    void stop() override;
    bool isRunning() const override;
    bool isBridge() const override;
    int viewerCount() const override;
    void setOnViewerChange(std::function<void(int viewers)> callback) override;

private:
    screenshare::StreamServer& server_;
};
