#include "screenshare/stream/StreamRecords.h"

#include "screenshare/Socket.h"

#include <cstring>

namespace screenshare {

namespace {

void putU16(Bytes& out, std::uint16_t v)
{
    out.resize(out.size() + 2);
    putBE16(out.data() + out.size() - 2, v);
}

void putU32(Bytes& out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    putBE32(out.data() + out.size() - 4, v);
}

void putU64(Bytes& out, std::uint64_t v)
{
    putU32(out, static_cast<std::uint32_t>(v >> 32));
    putU32(out, static_cast<std::uint32_t>(v));
}

std::uint64_t getBE64(const std::uint8_t* p)
{
    return (std::uint64_t(getBE32(p)) << 32) | getBE32(p + 4);
}

std::optional<nlohmann::json> parseObject(ByteView payload)
{
    auto value = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

} // namespace

StreamRecordHeader decodeRecordHeader(const std::uint8_t (&header)[kStreamRecordHeaderSize])
{
    return {header[0], getBE32(header + 1)};
}

std::optional<StreamRecordHeader> readRecordHeader(ByteSource& source)
{
    std::uint8_t header[kStreamRecordHeaderSize];
    if (!source.readExactly(header, sizeof header))
        return std::nullopt;
    return decodeRecordHeader(header);
}

std::optional<StreamRecord> readRecord(ByteSource& source, std::uint32_t lengthLimit)
{
    auto header = readRecordHeader(source);
    if (!header || header->length >= lengthLimit)
        return std::nullopt;
    StreamRecord record{header->type, Bytes(header->length)};
    if (!source.readExactly(record.payload.data(), record.payload.size()))
        return std::nullopt;
    return record;
}

Bytes encodeRecord(std::uint8_t type, ByteView payload)
{
    Bytes out;
    out.reserve(kStreamRecordHeaderSize + payload.size());
    out.push_back(type);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::optional<nlohmann::json> parseHello(ByteView payload)
{
    auto hello = parseObject(payload);
    if (!hello)
        return std::nullopt;
    auto auth = hello->find("auth");
    if (auth == hello->end() || !auth->is_string())
        return std::nullopt;
    return hello;
}

std::optional<nlohmann::json> readHello(ByteSource& source)
{
    auto header = readRecordHeader(source);
    if (!header || header->type != StreamRecordType::hello || header->length == 0 ||
        header->length > kHelloMaxLength)
        return std::nullopt;
    Bytes payload(header->length);
    if (!source.readExactly(payload.data(), payload.size()))
        return std::nullopt;
    return parseHello(payload);
}

std::string helloSuccessReply(int width, int height)
{
    // The reply always announces 30 frames a second: viewers take it as a nominal rate, not the
    // current one.
    return "{\"ok\":true,\"w\":" + std::to_string(width) + ",\"h\":" + std::to_string(height) + ",\"fps\":30}";
}

std::string helloAuthFailureReply()
{
    return "{\"ok\":false,\"error\":\"auth\"}";
}

std::optional<HelloReply> parseHelloReply(ByteView payload)
{
    auto reply = parseObject(payload);
    if (!reply)
        return std::nullopt;
    // A field of the wrong type (or an integer beyond int) makes the reply invalid rather than
    // throwing out of the parser; a missing one keeps its default.
    HelloReply out;
    if (auto ok = reply->find("ok"); ok != reply->end()) {
        if (!ok->is_boolean())
            return std::nullopt;
        out.ok = ok->get<bool>();
    }
    if (out.ok) {
        for (auto [key, field] : {std::pair{"w", &out.width}, {"h", &out.height}, {"fps", &out.fps}}) {
            auto it = reply->find(key);
            if (it == reply->end())
                continue;
            if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > INT32_MAX)
                return std::nullopt;
            *field = static_cast<int>(it->get<std::int64_t>());
        }
    }
    return out;
}

std::optional<PointerEvent> parsePointer(ByteView payload)
{
    if (payload.size() < 5)
        return std::nullopt;
    return PointerEvent{getBE16(payload.data()), getBE16(payload.data() + 2), payload[4]};
}

std::optional<KeyEvent> parseKey(ByteView payload)
{
    if (payload.size() < 5)
        return std::nullopt;
    return KeyEvent{getBE32(payload.data()), payload[4] != 0};
}

std::optional<std::uint32_t> parseAck(ByteView payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    return getBE32(payload.data());
}

std::optional<nlohmann::json> parseSettings(ByteView payload)
{
    return parseObject(payload);
}

Bytes encodePointer(const PointerEvent& event)
{
    Bytes out;
    putU16(out, event.x);
    putU16(out, event.y);
    out.push_back(event.mask);
    return out;
}

Bytes encodeKey(const KeyEvent& event)
{
    Bytes out;
    putU32(out, event.sym);
    out.push_back(event.down ? 1 : 0);
    return out;
}

Bytes encodeAck(std::uint32_t seq)
{
    Bytes out;
    putU32(out, seq);
    return out;
}

Bytes encodeFramePayload(bool key, std::uint32_t seq, std::uint64_t ptsMicros, ByteView annexB)
{
    Bytes out;
    out.reserve(kFrameHeaderSize + annexB.size());
    out.push_back(key ? 1 : 0);
    putU32(out, seq);
    putU64(out, ptsMicros);
    out.insert(out.end(), annexB.begin(), annexB.end());
    return out;
}

std::optional<FrameRecord> parseFramePayload(ByteView payload)
{
    if (payload.size() < kFrameHeaderSize)
        return std::nullopt;
    return FrameRecord{payload[0] == 1, getBE32(payload.data() + 1), getBE64(payload.data() + 5),
                       payload.subspan(kFrameHeaderSize)};
}

} // namespace screenshare
