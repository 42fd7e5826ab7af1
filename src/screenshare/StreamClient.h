#pragma once

// One viewer of the stream server: its socket, its thread (hello, then the record loop), its write
// lock and its frame gate.

#include "screenshare/StreamFrameGate.h"
#include "screenshare/StreamRecords.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace screenshare {

class StreamServer;

class StreamClient : public std::enable_shared_from_this<StreamClient> {
public:
    // Takes ownership of the connected socket; generation is the server start it belongs to.
    StreamClient(int fd, StreamServer& server, std::uint64_t generation);
    ~StreamClient();
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    // Starts the client's thread ("orvy-stream-client"), which runs the session to its end.
    void start();

    bool authed() const { return authed_.load(); }
    bool viewOnly() const { return viewOnly_.load(); }
    std::uint64_t generation() const { return generation_; }
    std::uint32_t inflight() const { return gate_.inflight(); }

    // Writes one record as one buffer under the write lock; false once the socket is closed or a
    // write fails.
    bool sendRecord(std::uint8_t type, ByteView payload);
    // Passes one encoded frame through the gate and sends it; a failed write closes this client.
    void sendFrame(const Bytes& payload, std::uint32_t seq, bool key);
    // Shuts the socket down (waking a blocked read or write) and marks it closed, once, whichever
    // thread gets here first. The descriptor itself is released by the client's own thread, so no
    // other thread ever touches a descriptor number that may already be reused.
    void closeSocket();

private:
    void run();
    void handle(const StreamRecord& record);

    int fd_;
    StreamServer& server_;
    const std::uint64_t generation_;
    std::atomic<bool> authed_{false};
    std::atomic<bool> viewOnly_{false};
    StreamFrameGate gate_;
    std::atomic<bool> closing_{false};
    std::mutex wlock_; // serialises record writes and guards closed_
    bool closed_ = false;
};

} // namespace screenshare
