#include "screenshare/stream/StreamFrameGate.h"

#include <gtest/gtest.h>

using namespace screenshare;
using Decision = StreamFrameGate::Decision;

TEST(StreamFrameGate, WaitsForAKeyFrameFirst)
{
    StreamFrameGate gate;
    // Every frame skipped while waiting asks for a key frame: one forced for others just before this
    // viewer was counted must not leave it waiting.
    EXPECT_EQ(gate.admit(499, false), Decision::skipAndRequestKey);
    EXPECT_EQ(gate.admit(500, false), Decision::skipAndRequestKey);
    EXPECT_EQ(gate.inflight(), 0u);
    EXPECT_EQ(gate.admit(501, true), Decision::send);
    // Sequence numbers run on across viewers: the first frame counts as the one frame in flight.
    EXPECT_EQ(gate.acked(), 500u);
    EXPECT_EQ(gate.inflight(), 1u);
    EXPECT_EQ(gate.admit(502, false), Decision::send);
}

TEST(StreamFrameGate, BacklogOverFortyStopsNonKeyFramesUntilAKeyFrameAndAnAck)
{
    StreamFrameGate gate;
    std::uint32_t seq = 1;
    ASSERT_EQ(gate.admit(seq, true), Decision::send);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(gate.admit(++seq, false), Decision::send);
    EXPECT_EQ(gate.inflight(), 41u);

    // The lost frame breaks the viewer's reference chain: it now needs a key frame, but asks for one
    // only once it keeps up again (a viewer that stopped reading must not force key frames on all).
    EXPECT_EQ(gate.admit(++seq, false), Decision::skip);
    EXPECT_TRUE(gate.waitingForKey());
    EXPECT_EQ(gate.admit(++seq, false), Decision::skip);
    EXPECT_EQ(gate.admit(++seq, true), Decision::send);
    EXPECT_EQ(gate.sent(), seq);

    // Still far behind: non-key frames wait for acknowledgements.
    EXPECT_EQ(gate.admit(++seq, false), Decision::skip);
    gate.acknowledge(seq - 10);
    EXPECT_EQ(gate.admit(++seq, false), Decision::skipAndRequestKey) << "caught up, still without its key frame";
    EXPECT_EQ(gate.admit(++seq, true), Decision::send);
    gate.acknowledge(seq);
    EXPECT_EQ(gate.inflight(), 0u);
    EXPECT_EQ(gate.admit(++seq, false), Decision::send);

    // A frame lost on the way (a full send queue) also waits for a key frame.
    gate.lost();
    EXPECT_EQ(gate.admit(++seq, false), Decision::skipAndRequestKey);
}

TEST(StreamFrameGate, ExactlyFortyInFlightStillPassesAndCountsWrap)
{
    StreamFrameGate gate;
    std::uint32_t seq = 0xFFFFFFF0u;
    ASSERT_EQ(gate.admit(seq, true), Decision::send);
    for (int i = 0; i < 39; ++i)
        ASSERT_EQ(gate.admit(++seq, false), Decision::send); // crosses the 32-bit wrap
    EXPECT_EQ(gate.inflight(), 40u);
    EXPECT_EQ(gate.admit(++seq, false), Decision::send);
    EXPECT_EQ(gate.inflight(), 41u);
    EXPECT_EQ(gate.admit(++seq, false), Decision::skip);
}
