#include "screenshare/stream/StreamClient.h"

#include "screenshare/Crypto.h"
#include "screenshare/EngineLog.h"
#include "screenshare/Socket.h"
#include "screenshare/stream/StreamServer.h"

#include <unistd.h>

#include <thread>

namespace screenshare {


StreamClient::StreamClient(int fd, StreamServer& server, std::uint64_t generation)
    : fd_(fd), server_(server), generation_(generation)
{
}

StreamClient::~StreamClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void StreamClient::start()
{
    server_.clientThreadStarted();
    std::thread([self = shared_from_this()] {
        setCurrentThreadName("orvy-stream-client");
        self->run();
        releaseThreadCryptoState();
        self->server_.clientThreadEnded();
    }).detach();
}

void StreamClient::run()
{
    SocketByteSource source(fd_);
    if (auto hello = readHello(source)) {
        auto access = server_.authenticate((*hello)["auth"].get<std::string>());
        if (access == StreamServer::Access::denied) {
            sendRecord(StreamRecordType::helloReply, asBytes(helloAuthFailureReply()));
        } else {
            viewOnly_ = access == StreamServer::Access::viewOnly;
            if (viewOnly_)
                engineLog(std::string(kLogGeneral) + "view-only stream viewer connected");
            else
                server_.viewerWants(*hello); // before the reply, which carries the resulting size
            // Frames go only to authenticated viewers, so the reply is always a viewer's first record.
            auto size = server_.sizeForHello(closing_);
            if (size
                && sendRecord(StreamRecordType::helloReply, asBytes(helloSuccessReply(size->width, size->height)))) {
                startWriter();
                authed_ = true;
                server_.clientAuthenticated(shared_from_this());
                while (!closing_.load()) {
                    auto record = readRecord(source);
                    if (!record)
                        break;
                    handle(*record);
                }
            }
        }
    }
    closeSocket();
    server_.clientClosed(shared_from_this());
}

void StreamClient::handle(const StreamRecord& record)
{
    const bool control = !viewOnly_.load();
    switch (record.type) {
    case StreamRecordType::pointer:
        if (auto event = parsePointer(record.payload); event && control)
            server_.inject(event->mask, event->x, event->y);
        break;
    case StreamRecordType::key:
        if (auto event = parseKey(record.payload); event && control)
            server_.injectKey(event->sym, event->down);
        break;
    case StreamRecordType::ack:
        if (auto seq = parseAck(record.payload))
            gate_.acknowledge(*seq);
        break;
    case StreamRecordType::settings:
        if (auto settings = parseSettings(record.payload); settings && control)
            server_.viewerWants(*settings);
        break;
    case StreamRecordType::keyFrameRequest:
        server_.requestKeyFrame();
        break;
    default:
        break; // unknown records are ignored
    }
}

bool StreamClient::sendRecord(std::uint8_t type, ByteView payload)
{
    return write(encodeRecord(type, payload));
}

bool StreamClient::write(const Bytes& bytes)
{
    std::lock_guard lock(wlock_);
    if (closed_)
        return false;
    return sendAll(fd_, bytes.data(), bytes.size());
}

void StreamClient::sendFrame(const Record& record, std::uint32_t seq, bool key)
{
    if (closing_.load())
        return;
    const auto& settings = server_.settings_;
    bool stalled = false;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.size() >= settings.viewerQueueFrames) {
            gate_.lost();
            const auto now = settings.clock();
            if (!fullSince_)
                fullSince_ = now;
            stalled = now - *fullSince_ >= settings.stalledViewerLimit;
            if (!stalled)
                return;
        }
    }
    if (stalled) {
        engineLogf("%sa viewer took no frame for %lld s; disconnected", kLogStream,
                   static_cast<long long>(
                       std::chrono::duration_cast<std::chrono::seconds>(settings.stalledViewerLimit).count()));
        closeSocket();
        server_.clientClosed(shared_from_this());
        return;
    }
    switch (gate_.admit(seq, key)) {
    case StreamFrameGate::Decision::skip:
        return;
    case StreamFrameGate::Decision::skipAndRequestKey:
        server_.requestKeyFrame();
        return;
    case StreamFrameGate::Decision::send:
        break;
    }
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(record);
    }
    queueChanged_.notify_one();
}

void StreamClient::startWriter()
{
    server_.clientThreadStarted();
    std::thread([self = shared_from_this()] {
        setCurrentThreadName("orvy-stream-send");
        self->writeQueued();
        self->server_.clientThreadEnded();
    }).detach();
}

void StreamClient::writeQueued()
{
    while (true) {
        Record record;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [&] { return closing_.load() || !queue_.empty(); });
            if (closing_.load())
                return;
            record = std::move(queue_.front());
            queue_.pop_front();
            fullSince_.reset();
        }
        if (!write(*record)) {
            closeSocket();
            server_.clientClosed(shared_from_this());
            return;
        }
    }
}

void StreamClient::closeSocket()
{
    if (closing_.exchange(true))
        return;
    // Shut down before taking the write lock: a write blocked on a stalled viewer holds it, and the
    // shutdown is what makes that write return.
    shutdownBoth(fd_);
    {
        std::lock_guard lock(wlock_);
        closed_ = true;
    }
    // Taking the queue's lock orders this wake after the writer's check of its condition.
    { std::lock_guard lock(queueMutex_); }
    queueChanged_.notify_all();
}

} // namespace screenshare
