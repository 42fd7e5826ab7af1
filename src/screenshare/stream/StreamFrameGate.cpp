#include "screenshare/stream/StreamFrameGate.h"

namespace screenshare {

StreamFrameGate::Decision StreamFrameGate::admit(std::uint32_t seq, bool key)
{
    const bool keepingUp = inflight() <= kMaxInflight;
    if (!key && (waitingForKey_.load() || !keepingUp)) {
        waitingForKey_.store(true);
        return keepingUp ? Decision::skipAndRequestKey : Decision::skip;
    }
    waitingForKey_.store(false);
    if (!sentAny_.exchange(true))
        acked_.store(seq - 1);
    sent_.store(seq);
    return Decision::send;
}

} // namespace screenshare
