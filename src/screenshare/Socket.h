#pragma once

// Loopback TCP helpers shared by the engine's servers and clients. Every descriptor is close-on-exec,
// every send uses MSG_NOSIGNAL (a vanished peer must not kill the process with SIGPIPE) and every
// call repeats itself after EINTR.

#include "screenshare/ByteSource.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace screenshare {

// A listening socket on 127.0.0.1:port with SO_REUSEADDR set, or -1 when it cannot be created, bound
// or put to listening. Port 0 lets the kernel choose (see boundPort).
int listenLoopback(uint16_t port, int backlog);
// The local port a socket is bound to, or 0.
uint16_t boundPort(int fd);
// Accepts one connection (close-on-exec); -1 on any error other than EINTR.
int acceptConnection(int listenFd);
// Connects to an IPv4 address such as "127.0.0.1"; -1 on failure.
int connectTcp(const std::string& ipv4Address, uint16_t port);

// Writes all n bytes, repeating partial writes. False when a write returns 0 or less (peer gone).
bool sendAll(int fd, const void* data, size_t n);
// sendAll for a peer that may stop reading: waits at most `timeout` in all for room in the socket's
// buffer. False when the peer is gone or the time ran out (errno ETIMEDOUT); part of the bytes may
// have been written then.
bool sendAllWithin(int fd, const void* data, size_t n, std::chrono::milliseconds timeout);
// Reads exactly n bytes. False when the peer closes first or a read fails.
bool readExactly(int fd, void* data, size_t n);
// Reads and drops n bytes in bounded chunks, so a peer-chosen length never sizes an allocation.
bool discardExactly(int fd, uint64_t n);

void setNoDelay(int fd);
// shutdown(SHUT_RDWR): wakes every thread blocked on the socket (accept, read) at once.
void shutdownBoth(int fd);
// Shuts the socket down, closes it and sets it to -1; nothing when it is already -1.
void shutdownAndClose(int& fd);

// Big-endian helpers for wire integers.
inline void putBE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void putBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
inline uint16_t getBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t getBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Protocol readers over a connected socket.
class SocketByteSource : public ByteSource {
public:
    explicit SocketByteSource(int fd) : fd_(fd) {}
    bool readExactly(uint8_t* dst, size_t n) override { return screenshare::readExactly(fd_, dst, n); }
    bool discard(uint64_t n) override { return discardExactly(fd_, n); }

private:
    int fd_;
};

// A loopback listener with its own accept thread. Each accepted socket goes to the handler on that
// thread; the handler owns it from then on. A failing accept while listening pauses for `retryDelay`
// and tries again. stop() shuts the socket down before closing it (a plain close neither wakes a
// blocked accept on Linux nor frees the port), then joins the thread, so the port can be bound again
// as soon as stop() returns.
class LoopbackListener {
public:
    using AcceptHandler = std::function<void(int fd)>;

    LoopbackListener() = default;
    ~LoopbackListener() { stop(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False (and nothing started) when the socket cannot be made or the listener already runs.
    // threadName is cut to the 15 characters Linux keeps.
    bool start(uint16_t port, int backlog, const std::string& threadName, AcceptHandler handler,
               std::chrono::milliseconds retryDelay = std::chrono::milliseconds(100));
    // Safe from any thread, the accept thread included (it is then detached instead of joined).
    void stop();
    bool isListening() const { return listening_; }
    // The bound port (useful after start with port 0).
    uint16_t port() const { return port_; }

private:
    void acceptLoop(AcceptHandler handler, std::chrono::milliseconds retryDelay);

    std::mutex mutex_; // serialises start and stop
    std::atomic<bool> listening_{false};
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// Names the calling thread (Linux keeps 15 characters).
void setCurrentThreadName(const std::string& name);

} // namespace screenshare
