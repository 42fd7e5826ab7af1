#pragma once

// Per-viewer flow control of the stream. A viewer first waits for a key frame; after that a non-key
// frame goes only while at most 40 frames are unacknowledged, so a slow viewer drops frames instead
// of queueing them. Key frames always go, so a viewer can resynchronise.
//
// Two points keep the picture whole: the first frame a viewer receives counts as the only one in
// flight (sequence numbers run on across viewers and restarts, a new viewer's counters start at 0),
// and a viewer that lost a non-key frame to the gate has a broken reference chain, so it waits for
// the next key frame and asks for one. A waiting viewer asks again with every frame it skips, so no
// key frame that went out before it was counted leaves it waiting.

#include <atomic>
#include <cstdint>

namespace screenshare {

class StreamFrameGate {
public:
    static constexpr std::uint32_t kMaxInflight = 40;

    enum class Decision {
        send,
        skipAndRequestKey, // the viewer waits for a key frame: the encoder should make one
    };

    // Decides for one encoded frame; a `send` counts the frame as sent.
    Decision admit(std::uint32_t seq, bool key);
    void acknowledge(std::uint32_t seq) { acked_.store(seq); }

    // Frames sent and not yet acknowledged (wrapping 32-bit difference).
    std::uint32_t inflight() const { return sent_.load() - acked_.load(); }
    std::uint32_t sent() const { return sent_.load(); }
    std::uint32_t acked() const { return acked_.load(); }
    bool waitingForKey() const { return waitingForKey_.load(); }

private:
    std::atomic<bool> waitingForKey_{true};
    std::atomic<bool> sentAny_{false};
    std::atomic<std::uint32_t> sent_{0};
    std::atomic<std::uint32_t> acked_{0};
};

} // namespace screenshare
