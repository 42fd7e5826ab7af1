/*
 * Tests the framing that carries records between stream viewer and server: each record is one type
 * byte, a big-endian 32-bit payload length and the payload. The checks cover readRecord, which
 * pulls records one at a time from a BufferSource and rejects lengths at or past a limit before
 * reading any payload. They also cover hello validation, the byte-exact hello replies and their
 * parser, and the fixed-size pointer, key and ack payloads. The last test checks the layout of a
 * frame payload: a 13-byte header followed by the Annex B data.
 */
#include "screenshare/stream/StreamRecords.h"

#include <gtest/gtest.h>

#include <string>

using namespace screenshare;

namespace {

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes record(std::uint8_t type, const std::string& payload)
{
    return encodeRecord(type, payload);
}

// A header that claims `length` bytes, followed by `payload` (which may be shorter).
Bytes rawRecord(std::uint8_t type, std::uint32_t length, const std::string& payload = "")
{
    Bytes out = encodeRecord(type, payload);
    // Overwrites header bytes 1 to 4, most significant first, whatever the real payload size: a
    // length of 65536 becomes 0,1,0,0.
    for (int i = 0; i < 4; ++i)
        out[1 + i] = std::uint8_t(length >> (24 - 8 * i));
    return out;
}

} // namespace

TEST(StreamRecords, RecordIsTypeBigEndianLengthAndPayload)
{
    // The length 2 is written big-endian as 0,0,0,2 between the type byte and the payload.
    EXPECT_EQ(record(19, "{}"), (Bytes{19, 0, 0, 0, 2, '{', '}'}));

    Bytes two = record(18, std::string("\x00\x00\x01\x02", 4));
    // A 70000-byte payload is past the default limit, so these reads pass UINT32_MAX as the limit.
    Bytes big = encodeRecord(1, Bytes(70000, 0xAB));
    two.insert(two.end(), big.begin(), big.end());
    BufferSource source(two);
    auto first = readRecord(source, UINT32_MAX);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 18);
    // The four payload bytes 00 00 01 02 read as the big-endian value 0x102.
    EXPECT_EQ(parseAck(first->payload), 0x102u);
    auto second = readRecord(source, UINT32_MAX);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->payload.size(), 70000u);
    // Once the source is exhausted, a read with the default limit yields nothing.
    EXPECT_FALSE(readRecord(source)); // end of input
}

TEST(StreamRecords, LengthLimitIsCheckedBeforeReading)
{
    auto atLimit = rawRecord(19, 65536); // no payload follows: it must not be waited for
    BufferSource source(atLimit);
    EXPECT_FALSE(readRecord(source));

    // With the default limit, 65535 is the largest length that is accepted.
    auto below = rawRecord(20, 65535, std::string(65535, 'x'));
    BufferSource ok(below);
    EXPECT_TRUE(readRecord(ok));

    // A zero-length payload is valid, and type 20 with no payload is a key-frame request.
    auto empty = rawRecord(20, 0);
    BufferSource zero(empty);
    auto keyRequest = readRecord(zero);
    ASSERT_TRUE(keyRequest);
    EXPECT_EQ(keyRequest->type, StreamRecordType::keyFrameRequest);
    EXPECT_TRUE(keyRequest->payload.empty());

    // The header claims 5 bytes but only 2 follow, so the read fails instead of returning a
    // partial payload.
    auto truncated = rawRecord(16, 5, "ab");
    BufferSource shortSource(truncated);
    EXPECT_FALSE(readRecord(shortSource));
}

TEST(StreamRecords, HelloAcceptsOnlyATypeOneObjectWithTextAuth)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    // The JSON wrapper adds 11 bytes, so maxHello is 4095 bytes long and tooLong is 4096, which a
    // hello may not reach.
    const std::string maxHello = "{\"auth\":\"" + std::string(4095 - 11, 'a') + "\"}";
    const std::string tooLong = "{\"auth\":\"" + std::string(4096 - 11, 'a') + "\"}";
    const Case cases[] = {
        {"valid", record(1, R"({"auth":"pw","kbps":1000})"), true},
        {"4095 bytes", record(1, maxHello), true},
        {"4096 bytes", record(1, tooLong), false},
        {"type 2", record(2, R"({"auth":"pw"})"), false},
        {"length 0", rawRecord(1, 0), false},
        {"array", record(1, R"(["auth","pw"])"), false},
        {"no auth", record(1, R"({"kbps":1000})"), false},
        {"numeric auth", record(1, R"({"auth":12})"), false},
        {"not json", record(1, "auth=pw"), false},
        {"trailing garbage", record(1, R"({"auth":"pw"} x)"), false},
        {"invalid utf-8", record(1, "{\"auth\":\"\xff\"}"), false},
        {"truncated", rawRecord(1, 20, R"({"auth":)"), false},
        {"header only", Bytes{1, 0, 0}, false},
    };
    // Each case gets a fresh source, so a rejection cannot leave bytes behind for the next case.
    for (const auto& c : cases) {
        BufferSource source(c.bytes);
        auto hello = readHello(source);
        EXPECT_EQ(hello.has_value(), c.accepted) << c.name;
    }
}

TEST(StreamRecords, HelloRepliesAreByteExact)
{
    EXPECT_EQ(helloSuccessReply(1440, 900), R"({"ok":true,"w":1440,"h":900,"fps":30})");
    EXPECT_EQ(helloAuthFailureReply(), R"({"ok":false,"error":"auth"})");
    // The failure reply is pinned at 27 bytes.
    EXPECT_EQ(helloAuthFailureReply().size(), 27u);

    auto parsed = parseHelloReply(bytesOf(helloSuccessReply(720, 450)));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->ok);
    EXPECT_EQ(parsed->width, 720);
    EXPECT_EQ(parsed->height, 450);
    EXPECT_FALSE(parseHelloReply(bytesOf(helloAuthFailureReply()))->ok);
    // Fields of the wrong type make the reply invalid instead of throwing (found by fuzzing).
    for (const char* bad : {R"({"ok":60})", R"({"ok":true,"w":"720"})", R"({"ok":true,"h":1e300})",
                            R"({"ok":true,"fps":-1})", R"({"ok":true,"w":4294967296})"})
        EXPECT_FALSE(parseHelloReply(bytesOf(bad))) << bad;
}

TEST(StreamRecords, ViewerRecordsNeedTheirFullPayload)
{
    // A pointer payload is x and y as big-endian 16-bit values, then one mask byte: 5 bytes in
    // all.
    auto pointer = parsePointer(encodePointer({0x1234, 0x0567, 0x81}));
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->x, 0x1234);
    EXPECT_EQ(pointer->y, 0x0567);
    EXPECT_EQ(pointer->mask, 0x81);
    EXPECT_EQ(encodePointer({1, 2, 3}), (Bytes{0, 1, 0, 2, 3}));

    // A key payload is a big-endian 32-bit keysym followed by a down byte; 7 here reads as down.
    auto key = parseKey(Bytes{0x01, 0x00, 0x20, 0xAC, 7});
    ASSERT_TRUE(key);
    EXPECT_EQ(key->sym, 0x10020ACu);
    EXPECT_TRUE(key->down);
    EXPECT_FALSE(parseKey(encodeKey({0x61, false}))->down);

    // Each payload is one byte short of its fixed size, so each parse fails.
    EXPECT_FALSE(parsePointer(Bytes{0, 1, 0, 2}));
    EXPECT_FALSE(parseKey(Bytes{0, 0, 0, 0x61}));
    EXPECT_FALSE(parseAck(Bytes{0, 0, 1}));
    EXPECT_EQ(parseAck(encodeAck(0xFFFFFFFEu)), 0xFFFFFFFEu);

    // Settings must be a JSON object; an array or an empty payload is rejected.
    EXPECT_TRUE(parseSettings(bytesOf(R"({"scale":0.5})")));
    EXPECT_FALSE(parseSettings(bytesOf("[1]")));
    EXPECT_FALSE(parseSettings(bytesOf("")));
}

TEST(StreamRecords, FramePayloadRoundTrips)
{
    Bytes annexB{0, 0, 0, 1, 0x67, 0x4D};
    // Byte 0 is the key flag, then the sequence number in 4 big-endian bytes and the timestamp in
    // 8 big-endian bytes.
    Bytes payload = encodeFramePayload(true, 0x01020304u, 0x0102030405060708ull, annexB);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 13),
              (Bytes{1, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}));
    auto frame = parseFramePayload(payload);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->key);
    EXPECT_EQ(frame->seq, 0x01020304u);
    EXPECT_EQ(frame->ptsMicros, 0x0102030405060708ull);
    EXPECT_EQ(Bytes(frame->annexB.begin(), frame->annexB.end()), annexB);
    // Twelve bytes is one short of the 13-byte header, so there is no frame.
    EXPECT_FALSE(parseFramePayload(Bytes(12, 0)));
}
