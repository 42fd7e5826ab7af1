#include "screenshare/StreamFrameGate.h"

namespace screenshare {

StreamFrameGate::Decision StreamFrameGate::admit(std::uint32_t seq, bool key)
{
    if (!key) {
        if (waitingForKey_.load())
            return Decision::skip;
        if (inflight() > kMaxInflight) {
            waitingForKey_.store(true);
            return Decision::skipAndRequestKey;
        }
    }
    waitingForKey_.store(false);
    if (!sentAny_.exchange(true))
        acked_.store(seq - 1);
    sent_.store(seq);
    return Decision::send;
}

} // namespace screenshare
