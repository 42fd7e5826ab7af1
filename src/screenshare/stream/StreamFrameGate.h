#pragma once

// Per-viewer flow control of the stream. A viewer first waits for a key frame; after that a non-key
// frame goes only while at most 40 frames are unacknowledged, so a slow viewer drops frames instead
// of queueing them. Key frames always go, so a viewer can resynchronise.
//
// Two points keep the picture whole: the first frame a viewer receives counts as the only one in
// flight (sequence numbers run on across viewers and restarts, a new viewer's counters start at 0),
// and a viewer that lost a frame (to the backlog rule or to a full send queue) has a broken reference
// chain, so it waits for the next key frame. A waiting viewer asks for one with every frame it skips
// while it is keeping up (so no key frame that went out before it was counted leaves it waiting);
// one that is still far behind asks only once acknowledgements bring it back, so a viewer that has
// stopped reading never makes everybody's frames key frames.

#include <atomic>
#include <cstdint>

namespace screenshare {

class StreamFrameGate {
public:
    static constexpr std::uint32_t kMaxInflight = 40;

    enum class Decision {
        send,
        skip,
        skipAndRequestKey, // the viewer waits for a key frame and can take one: the encoder should make one
    };

    // Decides for one encoded frame; a `send` counts the frame as sent.
    Decision admit(std::uint32_t seq, bool key);
    void acknowledge(std::uint32_t seq) { acked_.store(seq); }
    // A frame meant for the viewer never reached it: it waits for a key frame.
    void lost() { waitingForKey_.store(true); }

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
