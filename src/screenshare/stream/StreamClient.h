#pragma once

// One viewer of the stream server: its socket, its reader thread (hello, then the record loop), its
// writer thread with a bounded queue of frame records, its write lock and its frame gate.
//
// Frames are only queued by the capture queue, never written there: a viewer that stops reading
// fills its own queue, loses frames (and then waits for a key frame) and, once the queue has stayed
// full for the stall limit, is disconnected; nobody else waits for it.

#include "screenshare/stream/StreamFrameGate.h"
#include "screenshare/stream/StreamRecords.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace screenshare {

class StreamServer;

class StreamClient : public std::enable_shared_from_this<StreamClient> {
public:
    using Record = std::shared_ptr<const Bytes>;

    // Takes ownership of the connected socket; generation is the server start it belongs to.
    StreamClient(int fd, StreamServer& server, std::uint64_t generation);
    // Closes the socket: the last thread that can touch it is gone.
    ~StreamClient();
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    // Starts the client's reader thread ("orvy-stream-client"), which runs the session to its end.
    void start();

    bool authed() const { return authed_.load(); }
    bool viewOnly() const { return viewOnly_.load(); }
    std::uint64_t generation() const { return generation_; }
    std::uint32_t inflight() const { return gate_.inflight(); }

    // Writes one record as one buffer under the write lock; false once the socket is closed or a
    // write fails.
    bool sendRecord(std::uint8_t type, ByteView payload);
    // Passes one encoded frame record (the whole record, shared by every viewer) through the gate and
    // queues it for the writer; never blocks. A queue that has stayed full for the stall limit
    // closes this client.
    void sendFrame(const Record& record, std::uint32_t seq, bool key);
    // Shuts the socket down (waking a blocked read or write) and marks it closed, once, whichever
    // thread gets here first. The descriptor itself is released by the destructor, so no thread
    // ever touches a descriptor number that may already be reused.
    void closeSocket();

private:
    void run();
    void handle(const StreamRecord& record);
    void startWriter();
    void writeQueued();
    bool write(const Bytes& bytes);

    int fd_;
    StreamServer& server_;
    const std::uint64_t generation_;
    std::atomic<bool> authed_{false};
    std::atomic<bool> viewOnly_{false};
    StreamFrameGate gate_;
    std::atomic<bool> closing_{false};
    std::mutex wlock_; // serialises record writes and guards closed_
    bool closed_ = false;

    std::mutex queueMutex_; // guards queue_ and fullSince_
    std::condition_variable queueChanged_;
    std::deque<Record> queue_;
    std::optional<std::chrono::steady_clock::time_point> fullSince_;
};

} // namespace screenshare
