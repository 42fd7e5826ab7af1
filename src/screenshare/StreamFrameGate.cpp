#include "screenshare/StreamFrameGate.h"

namespace screenshare {

StreamFrameGate::Decision StreamFrameGate::admit(std::uint32_t seq, bool key)
{
    if (!key) {
        // A key frame forced for others may have gone out just before this viewer was counted:
        // waiting alone could then last until the encoder's next periodic key frame.
        if (waitingForKey_.load())
            return Decision::skipAndRequestKey;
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
