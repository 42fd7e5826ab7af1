#pragma once

// Helpers for stream server tests: captures handed out to the server and driven by hand, and a
// raw-socket viewer that speaks the record format.

#include "EngineFakes.h"

#include "screenshare/EngineSettings.h"
#include "screenshare/ScreenCapture.h"
#include "screenshare/Socket.h"
#include "screenshare/stream/StreamRecords.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace streamtest {

using namespace screenshare;

// Hands out FakeCaptures to the server and remembers the latest one and its settings.
class FakeCaptureFactory {
public:
    std::function<std::unique_ptr<ScreenCapture>(const CaptureSettings&)> factory()
    {
        return [this](const CaptureSettings& settings) {
            auto capture = std::make_unique<enginetest::FakeCapture>();
            capture->onStart = [this] {
                std::lock_guard lock(mutex_);
                ++started_;
            };
            capture->onGone = [this, gone = capture.get()] {
                std::lock_guard lock(mutex_);
                if (latest_ == gone)
                    latest_ = nullptr;
            };
            std::lock_guard lock(mutex_);
            latest_ = capture.get();
            settings_ = settings;
            return capture;
        };
    }
    // Delivers to the latest capture while the server keeps it; nothing once it has dropped it.
    void deliver(FramePtr frame)
    {
        std::lock_guard lock(mutex_);
        if (latest_)
            latest_->deliver(std::move(frame));
    }
    // Captures the server has started. The server sets a capture's frame handler before starting
    // it, so only from then on does a delivered frame reach the server.
    int started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }
    CaptureSettings settings()
    {
        std::lock_guard lock(mutex_);
        return settings_;
    }

private:
    std::mutex mutex_;
    enginetest::FakeCapture* latest_ = nullptr;
    CaptureSettings settings_;
    int started_ = 0;
};

// A solid-colour frame plus a marker so consecutive frames differ.
inline FramePtr solidFrame(int width, int height, std::uint8_t shade)
{
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = shade;
        bgra[i + 1] = std::uint8_t(shade * 3);
        bgra[i + 2] = std::uint8_t(255 - shade);
        bgra[i + 3] = 255;
    }
    return makeFrame(width, height, std::move(bgra));
}

using enginetest::noiseFrame;

// A viewer on a raw socket. Reads give up after a generous bound, so a broken server fails the test
// instead of hanging it.
class TestViewer {
public:
    // receiveBuffer: a viewer that reads little, for which the kernel holds at most about that much.
    explicit TestViewer(std::uint16_t port, int receiveBuffer = 0) : fd_(connectLoopback(port, receiveBuffer))
    {
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setNoDelay(fd_); // records go out one by one, as a viewer sends them
    }
    ~TestViewer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TestViewer(const TestViewer&) = delete;
    TestViewer& operator=(const TestViewer&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool sendBytes(const Bytes& bytes) { return sendAll(fd_, bytes.data(), bytes.size()); }
    bool send(std::uint8_t type, const Bytes& payload) { return sendBytes(encodeRecord(type, payload)); }
    bool send(std::uint8_t type, const std::string& payload) { return sendBytes(encodeRecord(type, payload)); }
    bool hello(const std::string& json) { return send(StreamRecordType::hello, json); }

    std::optional<StreamRecord> read()
    {
        SocketByteSource source(fd_);
        return readRecord(source, UINT32_MAX);
    }
    std::optional<std::string> readReply()
    {
        auto record = read();
        if (!record || record->type != StreamRecordType::helloReply)
            return std::nullopt;
        return std::string(record->payload.begin(), record->payload.end());
    }
    // The next frame record (anything else before it fails).
    std::optional<FrameRecord> readFrame()
    {
        lastFrame_ = read();
        if (!lastFrame_ || lastFrame_->type != StreamRecordType::frame)
            return std::nullopt;
        return parseFramePayload(lastFrame_->payload);
    }
    // True when a byte arrives (or the server closes) within the time.
    bool hearsWithin(std::chrono::milliseconds time)
    {
        pollfd readable{fd_, POLLIN, 0};
        return ::poll(&readable, 1, static_cast<int>(time.count())) > 0;
    }
    // True when the server closed the connection without sending another byte.
    bool closedWithoutData()
    {
        std::uint8_t byte;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }

private:
    static int connectLoopback(std::uint16_t port, int receiveBuffer)
    {
        if (receiveBuffer <= 0)
            return connectTcp("127.0.0.1", port);
        // Set before connecting: the window the peer may fill is agreed in the handshake.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int fd_;
    std::optional<StreamRecord> lastFrame_;
};

} // namespace streamtest
