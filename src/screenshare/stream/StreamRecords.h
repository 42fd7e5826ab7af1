#pragma once

// The stream protocol's records: a type byte, a 4-byte big-endian payload length and the payload,
// in both directions. Everything here works on byte buffers so the viewer side (stream-probe), the
// tests and fuzz targets use the same reader and writer as the server.

#include "screenshare/ByteSource.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace screenshare {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

namespace StreamRecordType {
// Viewer to agent. Type 1 is the hello when it is a viewer's first record; agent to viewer it is a frame.
inline constexpr std::uint8_t hello = 1;
inline constexpr std::uint8_t pointer = 16;
inline constexpr std::uint8_t key = 17;
inline constexpr std::uint8_t ack = 18;
inline constexpr std::uint8_t settings = 19;
inline constexpr std::uint8_t keyFrameRequest = 20;
// Agent to viewer.
inline constexpr std::uint8_t frame = 1;
inline constexpr std::uint8_t helloReply = 2;
} // namespace StreamRecordType

inline constexpr std::size_t kStreamRecordHeaderSize = 5;
inline constexpr std::uint32_t kHelloMaxLength = 4095;
// A record of this length or more ends the connection: nothing that large is ever legitimate.
inline constexpr std::uint32_t kRecordLengthLimit = 65536;

struct StreamRecordHeader {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
};

struct StreamRecord {
    std::uint8_t type = 0;
    Bytes payload;
};

StreamRecordHeader decodeRecordHeader(const std::uint8_t (&header)[kStreamRecordHeaderSize]);
std::optional<StreamRecordHeader> readRecordHeader(ByteSource& source);
// Reads a header and a payload shorter than lengthLimit; nothing when a read fails or the length is
// at or over the limit (the length is checked before anything is allocated).
std::optional<StreamRecord> readRecord(ByteSource& source, std::uint32_t lengthLimit = kRecordLengthLimit);

// One record as one buffer, ready for a single write.
Bytes encodeRecord(std::uint8_t type, ByteView payload);
inline ByteView asBytes(const std::string& text)
{
    return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
inline Bytes encodeRecord(std::uint8_t type, const std::string& payload)
{
    return encodeRecord(type, asBytes(payload));
}

// --- The hello ---

// The hello object when the payload is a JSON object holding a text "auth"; nothing otherwise.
std::optional<nlohmann::json> parseHello(ByteView payload);
// Reads a viewer's first record. Nothing (close without a reply) unless it is a type-1 record of 1 to
// 4095 bytes carrying a valid hello.
std::optional<nlohmann::json> readHello(ByteSource& source);

std::string helloSuccessReply(int width, int height);
std::string helloAuthFailureReply();

struct HelloReply {
    bool ok = false;
    int width = 0;
    int height = 0;
    int fps = 0;
};
std::optional<HelloReply> parseHelloReply(ByteView payload);

// --- Viewer input and control records (the payload after the header) ---

struct PointerEvent {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t mask = 0;
};
struct KeyEvent {
    std::uint32_t sym = 0;
    bool down = false;
};

// Short payloads give nothing: such records are ignored.
std::optional<PointerEvent> parsePointer(ByteView payload);
std::optional<KeyEvent> parseKey(ByteView payload);
std::optional<std::uint32_t> parseAck(ByteView payload);
// A settings payload that is not a JSON object gives nothing.
std::optional<nlohmann::json> parseSettings(ByteView payload);

Bytes encodePointer(const PointerEvent& event);
Bytes encodeKey(const KeyEvent& event);
Bytes encodeAck(std::uint32_t seq);

// --- Frames ---

inline constexpr std::size_t kFrameHeaderSize = 13;

struct FrameRecord {
    bool key = false;
    std::uint32_t seq = 0;
    std::uint64_t ptsMicros = 0;
    ByteView annexB;
};

// Key flag, sequence number and presentation time, then the Annex-B bytes.
Bytes encodeFramePayload(bool key, std::uint32_t seq, std::uint64_t ptsMicros, ByteView annexB);
// The frame's fields; annexB points into payload.
std::optional<FrameRecord> parseFramePayload(ByteView payload);

} // namespace screenshare
