#pragma once

// A stand-in for the screen-sharing service in bridge tests: it listens on a kernel-chosen loopback
// port and plays a script of byte sequences (send these bytes, read that many, stop reading for a
// while, close) to each connection in turn, one script per connection. After a script it keeps
// reading, so a test sees every byte the client sends until the client closes. Also the byte builders
// the scripts are written with.

#include "orvytest/ChildProcess.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bridgetest {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        append(out, part);
    return out;
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes be16(uint32_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes withReason(const std::string& reason)
{
    return cat({be32(uint32_t(reason.size())), text(reason)});
}

inline Bytes serverInit(int width, int height, const std::string& name = "service")
{
    Bytes format = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    return cat({be16(uint32_t(width)), be16(uint32_t(height)), format, withReason(name)});
}

inline Bytes updateHeader(int rectangles)
{
    return cat({{0, 0}, be16(uint32_t(rectangles))});
}

inline Bytes rectHeader(int x, int y, int w, int h, int32_t encoding)
{
    return cat({be16(uint32_t(x)), be16(uint32_t(y)), be16(uint32_t(w)), be16(uint32_t(h)), be32(uint32_t(encoding))});
}

// The service side of the connection's one ZRLE deflate stream: each call is one rectangle's data.
class Deflater {
public:
    Deflater() { deflateInit(&zs_, 1); }
    ~Deflater() { deflateEnd(&zs_); }

    Bytes operator()(const Bytes& plain) { return compress(plain.data(), plain.size(), 1); }
    // The same plain bytes repeated: a large inflated size from a small compressed rectangle.
    Bytes repeated(const Bytes& plain, size_t times) { return compress(plain.data(), plain.size(), times); }

private:
    Bytes compress(const uint8_t* data, size_t size, size_t times)
    {
        Bytes out;
        uint8_t chunk[65536];
        for (size_t i = 0; i < times; ++i) {
            zs_.next_in = const_cast<uint8_t*>(data);
            zs_.avail_in = uInt(size);
            int flush = i + 1 == times ? Z_SYNC_FLUSH : Z_NO_FLUSH;
            do {
                zs_.next_out = chunk;
                zs_.avail_out = sizeof chunk;
                deflate(&zs_, flush);
                out.insert(out.end(), chunk, chunk + (sizeof chunk - zs_.avail_out));
            } while (zs_.avail_out == 0 || zs_.avail_in > 0);
        }
        return out;
    }

    z_stream zs_{};
};

inline Bytes zrleRect(int x, int y, int w, int h, const Bytes& compressed)
{
    return cat({rectHeader(x, y, w, h, 16), be32(uint32_t(compressed.size())), compressed});
}

struct Step {
    enum Kind { Send, Expect, StopReading, Close } kind;
    Bytes bytes;
    size_t count = 0;
};

inline Step send(Bytes bytes)
{
    return {Step::Send, std::move(bytes), 0};
}

inline Step expect(size_t count)
{
    return {Step::Expect, {}, count};
}

// A service that hangs: it reads nothing more until the test calls resume() (or the service goes).
inline Step stopReading()
{
    return {Step::StopReading, {}, 0};
}

inline Step closeConnection()
{
    return {Step::Close, {}, 0};
}

// The bytes a client sends from its version to its first full update request, for a service that
// offers VNC authentication and accepts it.
constexpr size_t kClientHandshakeBytes = 12 + 1 + 16 + 1 + 20 + 20 + 10;

// Everything up to the client's first update request, accepting any password.
inline std::vector<Step> acceptingHandshake(int width, int height, const std::string& name = "service")
{
    Bytes challenge(16);
    for (int i = 0; i < 16; ++i)
        challenge[size_t(i)] = uint8_t(i);
    return {send(text("RFB 003.008\n")), expect(12),    send({1, 2}),
            expect(1),                   send(challenge), expect(16),
            send(be32(0)),               expect(1),      send(serverInit(width, height, name)),
            expect(20 + 20 + 10)};
}

inline std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ScriptedRfbService {
public:
    explicit ScriptedRfbService(std::vector<Step> script)
        : ScriptedRfbService(std::vector<std::vector<Step>>{std::move(script)})
    {
    }

    explicit ScriptedRfbService(std::vector<std::vector<Step>> scripts) : scripts_(std::move(scripts))
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(listenFd_, 1) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("scripted service cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            for (const std::vector<Step>& script : scripts_)
                if (!play(script))
                    break;
            markFinished();
        });
    }

    ~ScriptedRfbService()
    {
        resume();
        ::shutdown(listenFd_, SHUT_RDWR);
        {
            std::lock_guard guard(lock_);
            if (connFd_ >= 0)
                ::shutdown(connFd_, SHUT_RDWR);
        }
        thread_.join();
        ::close(listenFd_);
    }

    uint16_t port() const { return port_; }

    // More service messages once the script has run (the connection is still open).
    bool push(const Bytes& bytes)
    {
        int fd;
        {
            std::lock_guard guard(lock_);
            fd = connFd_;
        }
        return fd >= 0 && writeAll(fd, bytes);
    }

    // The client's end of the connection, when the client runs in this process (a bridge under test),
    // or -1.
    int clientSocket() const
    {
        for (int fd = 0; fd < 1024; ++fd) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET
                && ntohs(peer.sin_port) == port_)
                return fd;
        }
        return -1;
    }

    // Writes to the client's socket (see clientSocket) until it takes nothing more and nothing of it
    // is on its way, so no acknowledgement can make room: once the service has stopped reading, the
    // client's next write waits. False when there is no such socket.
    bool fillClientSocket() const
    {
        const int fd = clientSocket();
        if (fd < 0)
            return false;
        const Bytes filler(65536, 0);
        auto full = [&] {
            while (::send(fd, filler.data(), filler.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
            }
            int queued = 0, unsent = 0;
            return (errno == EAGAIN || errno == EWOULDBLOCK) && ::ioctl(fd, SIOCOUTQ, &queued) == 0
                   && ::ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && queued == unsent;
        };
        return orvytest::waitFor(full);
    }

    // A service that stopped reading reads again.
    void resume()
    {
        std::lock_guard guard(lock_);
        resumed_ = true;
        resumedChanged_.notify_all();
    }

    Bytes received() const
    {
        std::lock_guard guard(lock_);
        return received_;
    }

    // Every script has been played to a client that then closed its end (or was closed by it).
    bool finished() const
    {
        std::lock_guard guard(lock_);
        return finished_;
    }

    int connections() const
    {
        std::lock_guard guard(lock_);
        return connections_;
    }

private:
    // One connection; false when none could be accepted (the service is going away).
    bool play(const std::vector<Step>& script)
    {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        {
            std::lock_guard guard(lock_);
            connFd_ = fd;
            ++connections_;
        }
        bool open = true;
        for (const Step& step : script) {
            if (!open)
                break;
            if (step.kind == Step::Send)
                open = writeAll(fd, step.bytes);
            else if (step.kind == Step::Expect)
                open = readInto(fd, step.count);
            else if (step.kind == Step::StopReading)
                waitResumed();
            else
                open = false;
        }
        while (open) // the client's later messages, until it closes
            open = readAvailable(fd);
        std::lock_guard guard(lock_);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        connFd_ = -1;
        return true;
    }

    void waitResumed()
    {
        std::unique_lock guard(lock_);
        resumedChanged_.wait(guard, [&] { return resumed_; });
    }

    void markFinished()
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }

    static bool writeAll(int fd, const Bytes& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    // Whatever has arrived, at least one byte; false once the client has gone.
    bool readAvailable(int fd)
    {
        uint8_t buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        std::lock_guard guard(lock_);
        received_.insert(received_.end(), buf, buf + n);
        return true;
    }

    bool readInto(int fd, size_t count)
    {
        uint8_t buf[4096];
        while (count > 0) {
            ssize_t n = ::recv(fd, buf, std::min(count, sizeof buf), 0);
            if (n <= 0)
                return false;
            std::lock_guard guard(lock_);
            received_.insert(received_.end(), buf, buf + n);
            count -= size_t(n);
        }
        return true;
    }

    std::vector<std::vector<Step>> scripts_;
    int listenFd_ = -1;
    int connFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable resumedChanged_;
    bool resumed_ = false;
    Bytes received_;
    bool finished_ = false;
    int connections_ = 0;
};

} // namespace bridgetest
