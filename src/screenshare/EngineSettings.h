#pragma once

// Every built-in value of the capture, the input injector and the RFB server, with the product's
// values as defaults. The product uses the defaults; tests shorten the periods. (The stream server
// keeps its own settings beside its code.)

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace screenshare {

// The fixed five-character suffix of the view-only password. Whoever hands view-only passwords to
// technicians derives them with the same value. Never logged.
inline constexpr char kDefaultViewPasswordSuffix[] = "#vw5k";

struct CaptureSettings {
    // X display to capture; empty: the DISPLAY environment variable.
    std::string displayName;
    // At most 10 frames a second.
    std::chrono::milliseconds minFrameInterval = std::chrono::milliseconds(100);
    // Draw the pointer into the frames (XFIXES cursor image).
    bool compositeCursor = true;
    std::string queueLabel = "com.corvane.orvysupport.capture";
};

struct InputSettings {
    // The desktop's double-click interval; presses closer than this (and within the slop) count up.
    std::chrono::milliseconds doubleClickInterval = std::chrono::milliseconds(400);
    int clickSlop = 4; // points
};

struct RfbServerSettings {
    int maxClients = 8;
    int listenBacklog = 2;
    std::chrono::milliseconds acceptRetryDelay = std::chrono::milliseconds(100);
    // Capture is started again this often while no frame has arrived since the start.
    std::chrono::milliseconds captureRetryPeriod = std::chrono::milliseconds(4000);
    // An authenticated viewer waits up to firstFrameWaits x firstFrameWaitStep for a first frame.
    int firstFrameWaits = 50;
    std::chrono::milliseconds firstFrameWaitStep = std::chrono::milliseconds(200);
    // The sender thread wakes at least this often.
    std::chrono::milliseconds senderWait = std::chrono::milliseconds(500);
    // How long a closing connection waits for its sender thread before releasing the socket.
    std::chrono::milliseconds senderEndWait = std::chrono::milliseconds(2000);
    int tileSize = 64;
    // An update is written out whenever its buffer grows past this many bytes.
    size_t writeChunkBytes = 4u * 1024 * 1024;
    std::chrono::milliseconds statsPeriod = std::chrono::milliseconds(5000);
    // The desktop name of ServerInit; "Mac" when it gives an empty text. Default: gethostname.
    std::function<std::string()> desktopName;
    // Test seam, empty in the product: on the accept thread, under the connection list's lock, between
    // the running check and the listing of a new connection.
    std::function<void()> beforeListingConnection;
};

struct EngineSettings {
    CaptureSettings capture;
    InputSettings input;
    RfbServerSettings rfb;
    std::string viewPasswordSuffix = kDefaultViewPasswordSuffix;
};

} // namespace screenshare
