// The strict reader of the backend's replies and of the configuration file: the same bytes read as
// each record kind the agent receives.
#include "model/Records.h"

namespace {
template <typename... Record> void readAs(const QByteArray& bytes)
{
    (readRecord<Record>(bytes), ...);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    readAs<SupportConfig, StatusResponse, ApproveResponse, TicketsResponse, RequestResponse, LockoutReply,
           TicketPrefill, TicketCreateResponse, ChatResponse>(bytes);
    return 0;
}
