#pragma once

// A viewer written byte by byte, to hold the server to the exact protocol (RFC 6143).

#include "screenshare/Socket.h"
#include "screenshare/VncAuth.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace enginetest {

class RfbTestClient {
public:
    explicit RfbTestClient(uint16_t port)
    {
        fd_ = screenshare::connectTcp("127.0.0.1", port);
        // A broken server must fail the test, not hang it.
        timeval timeout{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RfbTestClient() { close(); }
    RfbTestClient(const RfbTestClient&) = delete;
    RfbTestClient& operator=(const RfbTestClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    std::vector<uint8_t> read(size_t n)
    {
        std::vector<uint8_t> bytes(n);
        if (!screenshare::readExactly(fd_, bytes.data(), n))
            return {};
        return bytes;
    }
    std::string readText(size_t n)
    {
        auto b = read(n);
        return std::string(b.begin(), b.end());
    }
    bool write(const std::vector<uint8_t>& bytes) { return screenshare::sendAll(fd_, bytes.data(), bytes.size()); }
    bool writeText(const std::string& text) { return screenshare::sendAll(fd_, text.data(), text.size()); }
    // True when the server closes the connection (waits for it; no further byte may come).
    bool closedByServer()
    {
        uint8_t b;
        return ::recv(fd_, &b, 1, 0) == 0;
    }
    // True when the server closes the connection, after whatever it sent before.
    bool endedByServer()
    {
        uint8_t b[256];
        ssize_t n;
        while ((n = ::recv(fd_, b, sizeof b, 0)) > 0) {
        }
        return n == 0;
    }
    // True when the connection is open and nothing is waiting to be read, right now.
    bool openAndQuiet()
    {
        uint8_t b;
        return ::recv(fd_, &b, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // Version, security type 2 and the response for this password; returns the 4-byte result
    // (empty when the server closed before sending one).
    std::vector<uint8_t> authenticate(const std::string& password, const std::string& version = "RFB 003.008\n")
    {
        if (readText(12) != "RFB 003.008\n" || !writeText(version))
            return {};
        if (read(2) != std::vector<uint8_t>{1, 2} || !write({2}))
            return {};
        auto challenge = read(16);
        if (challenge.size() != 16 || !write(screenshare::VNCDes::encrypt(challenge, password)))
            return {};
        return read(4);
    }

    struct ServerInit {
        int width = 0, height = 0;
        std::string name;
    };
    // ClientInit, then ServerInit.
    bool init(ServerInit& out) { return write({1}) && readServerInit(out); }
    bool readServerInit(ServerInit& out)
    {
        auto head = read(24);
        if (head.size() != 24)
            return false;
        out.width = screenshare::getBE16(&head[0]);
        out.height = screenshare::getBE16(&head[2]);
        out.name = readText(screenshare::getBE32(&head[20]));
        return true;
    }

    bool setEncodings(const std::vector<int32_t>& encodings)
    {
        std::vector<uint8_t> m(4 + 4 * encodings.size());
        m[0] = 2;
        screenshare::putBE16(&m[2], static_cast<uint16_t>(encodings.size()));
        for (size_t i = 0; i < encodings.size(); ++i)
            screenshare::putBE32(&m[4 + 4 * i], static_cast<uint32_t>(encodings[i]));
        return write(m);
    }
    bool requestUpdate(bool incremental, int w, int h)
    {
        std::vector<uint8_t> m(10, 0);
        m[0] = 3;
        m[1] = incremental;
        screenshare::putBE16(&m[6], static_cast<uint16_t>(w));
        screenshare::putBE16(&m[8], static_cast<uint16_t>(h));
        return write(m);
    }
    bool key(uint32_t keysym, bool down)
    {
        std::vector<uint8_t> m(8, 0);
        m[0] = 4;
        m[1] = down;
        screenshare::putBE32(&m[4], keysym);
        return write(m);
    }
    bool pointer(uint8_t mask, int x, int y)
    {
        std::vector<uint8_t> m(6, 0);
        m[0] = 5;
        m[1] = mask;
        screenshare::putBE16(&m[2], static_cast<uint16_t>(x));
        screenshare::putBE16(&m[4], static_cast<uint16_t>(y));
        return write(m);
    }

    struct Rect {
        int x, y, width, height;
        int32_t encoding;
        std::vector<uint8_t> raw; // Raw pixel bytes
    };
    // One FramebufferUpdate of Raw and DesktopSize rectangles; empty when the read failed.
    std::vector<Rect> readUpdate(int bytesPerPixel = 4)
    {
        auto head = read(4);
        if (head.size() != 4 || head[0] != 0)
            return {};
        std::vector<Rect> rects;
        for (int n = screenshare::getBE16(&head[2]); n > 0; --n) {
            auto r = read(12);
            if (r.size() != 12)
                return {};
            Rect rect{screenshare::getBE16(&r[0]), screenshare::getBE16(&r[2]), screenshare::getBE16(&r[4]),
                      screenshare::getBE16(&r[6]), static_cast<int32_t>(screenshare::getBE32(&r[8])), {}};
            if (rect.encoding == 0)
                rect.raw = read(static_cast<size_t>(rect.width) * rect.height * bytesPerPixel);
            rects.push_back(std::move(rect));
        }
        return rects;
    }

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace enginetest
