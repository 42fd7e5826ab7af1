#pragma once

// The RFB 3.8 client that feeds the stream server in bridge mode: it connects to the system's own
// screen-sharing service, authenticates with VNC authentication, keeps a BGRA copy of the remote
// framebuffer (ZRLE, Raw, DesktopSize, LastRect) and forwards the viewer's pointer and keys.
//
// One object serves one connection attempt on its own reader thread. A failure ends the attempt and
// is reported once through onClosed; a stop() ends it quietly once the session is up. Everything the
// service sends is bounded before memory is taken for it: sizes above 16384 are refused, compressed
// rectangles arrive into a buffer that grows only as their bytes do, inflate output is limited by
// the rectangle, and data that is dropped (names, cut texts, colour maps, Raw outside the
// framebuffer) is read through a small fixed buffer.
//
// No caller waits on a service that has stopped reading: a write that finds no room in the socket for
// the write time-out ends the session (the reader then reports "connection closed"), so input from a
// viewer's thread, an update request or a release at the end of a session is held up at most that long.

#include "screenshare/ByteSource.h"
#include "screenshare/bridge/ZRLEDecoder.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace screenshare {

class RFBBridge {
public:
    static constexpr int kMaxFramebufferSide = 16384;
    static constexpr uint32_t kMaxZRLELength = 0x3FFFFFF;
    static constexpr std::chrono::milliseconds kWriteTimeout{2000};

    // expectedOwners: the users whose listening socket on the port may be trusted with the password.
    RFBBridge(std::string host, uint16_t port, std::string password, std::vector<uid_t> expectedOwners,
              std::chrono::milliseconds writeTimeout = kWriteTimeout);
    RFBBridge(std::string host, uint16_t port, std::string password);
    // Stops the session and waits for the reader thread. Not to be run from inside onReady.
    ~RFBBridge();
    RFBBridge(const RFBBridge&) = delete;
    RFBBridge& operator=(const RFBBridge&) = delete;

    // All run on the reader thread; set them before start(). onResized follows a DesktopSize
    // rectangle once the new framebuffer is in place.
    std::function<void(int width, int height)> onReady;
    std::function<void(int width, int height)> onResized;
    std::function<void(const std::string& message)> onClosed;

    // Starts the reader thread ("orvy-rfb-bridge"); a bridge is started once.
    void start();
    // Ends the session: quietly from the message loop, through onClosed with the failed read's
    // message during the handshake.
    void stop();

    // Copies (same size) or scales the framebuffer into a BGRA destination; false without a
    // complete framebuffer or when scaling fails.
    bool render(uint8_t* dst, int dstStride, int width, int height);
    // Whether the framebuffer changed since the last call; clears the mark.
    bool takeDirty();

    // PointerEvent and KeyEvent, sent only once the session is ready.
    void pointer(uint8_t mask, int x, int y);
    void key(uint32_t sym, bool down);
    // FramebufferUpdateRequest for the whole framebuffer.
    void requestUpdate(bool incremental);

    bool isReady() const { return ready_; }

    // The whole session (handshake and message loop) read from the given source; writes go to the
    // socket when there is one and are dropped otherwise. run() uses it with the socket; tests and
    // fuzz targets drive it from plain bytes.
    void runSession(ByteSource& in);

    // A copy of the framebuffer, for tests and diagnostics.
    struct Snapshot {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> pixels;
    };
    Snapshot snapshot() const;

private:
    using Failure = std::optional<std::string>; // a failure message; nothing when all went well

    void run();
    Failure session(ByteSource& in);
    Failure handshake(ByteSource& in, int& width, int& height);
    Failure messageLoop(ByteSource& in);
    Failure readUpdate(ByteSource& in);
    Failure readZRLE(ByteSource& in, int x, int y, int w, int h);
    Failure readRaw(ByteSource& in, int x, int y, int w, int h);
    bool readIntoReceiveBuffer(ByteSource& in, size_t length);
    Failure resize(int width, int height);
    bool rectInside(int x, int y, int w, int h);
    void fail(const std::string& message);

    void send(const uint8_t* bytes, size_t length);
    void closeSocket();

    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    const std::string host_;
    const uint16_t port_;
    const std::string password_;
    const std::vector<uid_t> expectedOwners_;
    const std::chrono::milliseconds writeTimeout_;

    std::atomic<int> fd_{-1};
    std::thread thread_;
    std::atomic<bool> stopped_{false};

    mutable std::mutex fbLock_; // guards fbWidth_, fbHeight_, fb_, dirty_
    int fbWidth_ = 0;
    int fbHeight_ = 0;
    // calloc'd, so a large framebuffer costs memory only as the service paints it
    std::unique_ptr<uint8_t, FreeDeleter> fb_;
    bool dirty_ = false;

    ZlibInflater inflater_;        // the connection's one inflate stream (reader thread only)
    std::vector<uint8_t> receive_; // rectangle data, grown to the largest rectangle and kept

    std::atomic<bool> ready_{false};
    std::mutex wlock_;  // serialises every write; closing the socket takes it too
    std::mutex fdLock_; // orders shutdown (any thread) against close (reader thread)
};

} // namespace screenshare
