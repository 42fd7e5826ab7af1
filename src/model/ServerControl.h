#pragma once

// How the model drives the two screen servers (RFB and stream). The engine implements these without Qt;
// tests use fakes. Every call is made on the main thread; viewer-count callbacks arrive there too.

#include <functional>
#include <string>

class ServerControl {
public:
    virtual ~ServerControl() = default;
    virtual void start(int port, const std::string& password) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Authenticated viewers right now.
    virtual int viewerCount() const = 0;
    // Called with the authenticated-viewer count after each authentication, after each viewer leaves and
    // with 0 from stop().
    virtual void setOnViewerChange(std::function<void(int viewers)> callback) = 0;
};

class StreamServerControl : public ServerControl {
public:
    // Relays the system's screen-sharing service (reached with vncPassword) to stream viewers on port.
    virtual void startBridge(int port, const std::string& password, const std::string& vncPassword) = 0;
    virtual bool isBridge() const = 0;
};
