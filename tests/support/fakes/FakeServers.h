/*
 * Fake screen and stream servers that record start and stop calls as strings and let a test push
 * viewer counts to whoever registered for changes. The stream server keeps its state in an inner
 * FakeScreenServer and adds only the bridge flag and the VNC password.
 */
#pragma once

#include "model/ServerControl.h"

#include <string>
#include <vector>

// A screen server that only records what it is told; a test reports viewers with setViewers().
class FakeScreenServer : public ServerControl {
public:
    bool running = false;
    int port = 0;
    std::string password;
    int viewers = 0;
    std::vector<std::string> calls; // "start 5901", "stop", ...

    void start(int p, const std::string& pw) override
    {
        calls.push_back("start " + std::to_string(p));
        running = true;
        port = p;
        password = pw;
    }
    void stop() override
    {
        calls.push_back("stop");
        running = false;
        // Stopping also drops the viewer count to zero and reports it, so listeners see the
        // viewers go away.
        setViewers(0);
    }
    bool isRunning() const override { return running; }
    int viewerCount() const override { return viewers; }
    void setOnViewerChange(std::function<void(int)> callback) override { onViewerChange = std::move(callback); }

    // As the engine does: update the count, then report it.
    void setViewers(int n)
    {
        viewers = n;
        if (onViewerChange)
            onViewerChange(n);
    }

    std::function<void(int)> onViewerChange;
};

class FakeStreamServer final : public StreamServerControl {
public:
    FakeScreenServer base;
    bool bridge = false;
    std::string vncPassword;

    void start(int p, const std::string& pw) override
    {
        base.start(p, pw);
        // A plain start clears the bridge flag that a previous startBridge set.
        bridge = false;
    }
    void startBridge(int p, const std::string& pw, const std::string& vnc) override
    {
        // Logs "startBridge 5901" for port 5901 in the same calls list as the base server.
        base.calls.push_back("startBridge " + std::to_string(p));
        base.running = true;
        base.port = p;
        base.password = pw;
        vncPassword = vnc;
        bridge = true;
    }
    void stop() override
    {
        // The flag is cleared before base.stop, so the viewer callback already sees isBridge
        // false.
        bridge = false;
        base.stop();
    }
    bool isRunning() const override { return base.running; }
    bool isBridge() const override { return bridge; }
    int viewerCount() const override { return base.viewers; }
    void setOnViewerChange(std::function<void(int)> callback) override { base.setOnViewerChange(std::move(callback)); }
    void setViewers(int n) { base.setViewers(n); }
};
