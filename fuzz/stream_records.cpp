// The stream server's reader as a viewer drives it: the hello first, then records, each payload
// through the parser of its type; and the viewer side's parsers (hello reply, frame) on the same
// payloads.
#include "screenshare/stream/StreamRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace screenshare;
    BufferSource source({data, size});
    if (!readHello(source))
        source = BufferSource({data, size});
    while (auto record = readRecord(source)) {
        const ByteView payload(record->payload);
        switch (record->type) {
        case StreamRecordType::pointer: parsePointer(payload); break;
        case StreamRecordType::key: parseKey(payload); break;
        case StreamRecordType::ack: parseAck(payload); break;
        case StreamRecordType::settings: parseSettings(payload); break;
        case StreamRecordType::frame: parseFramePayload(payload); break;
        case StreamRecordType::helloReply: parseHelloReply(payload); break;
        default: break;
        }
    }
    return 0;
}
