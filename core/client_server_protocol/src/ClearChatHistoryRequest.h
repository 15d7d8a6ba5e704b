#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "misc/TimeRange.h"

namespace client_server_protocol {

// Clears a room's history: the top-level messages (with their comments)
// created within an explicit range, or created longer ago than an age limit.
class ClearChatHistoryRequest : public Request
{
public:
    // The age limit of a request that names an explicit range.
    static constexpr qint64 NoAgeLimit = -1;

    // The null request: room 0, no age limit, null range.
    ClearChatHistoryRequest();
    // An explicit range; no age limit.
    ClearChatHistoryRequest(
        qint32 requestId, qint64 roomId, const TimeRange& topLevelTextMessageCreatedTimeRange);
    // An age limit in milliseconds; the null range.
    ClearChatHistoryRequest(qint32 requestId, qint64 roomId, qint64 ageLimitInMillis);

    qint64 roomId() const { return m_roomId; }
    qint64 ageLimitInMillis() const { return m_ageLimitInMillis; }
    const TimeRange& topLevelTextMessageCreatedTimeRange() const
    {
        return m_topLevelTextMessageCreatedTimeRange;
    }

    // The creation times of the top-level messages to clear (start included,
    // end excluded): the explicit range, or 0 to now less the age limit. The
    // null range for the null request (silently) and for a request with
    // neither or both sources (after a critical line). The end saturates at
    // the 64-bit limits instead of wrapping for extreme age limits.
    TimeRange toLocalTimeTopLevelTextMessageCreatedTimeRange() const;
    // The same with `nowUtcMillis` as the current time.
    TimeRange toLocalTimeTopLevelTextMessageCreatedTimeRange(qint64 nowUtcMillis) const;

    // [Int32 request id, Int64 room id, Int64 age limit, Int64 range start,
    // Int64 range end]. An age limit of -1 takes the range from the last two
    // items; any other drops them. The null object after a "Wrong args:"
    // line when an item is missing or of another type.
    static ClearChatHistoryRequest fromArgs(const ArgList& args);
    // The null range as 0 and 0.
    ArgList toArgs() const override;
    // Without the request id and the age limit.
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_ageLimitInMillis;
    TimeRange m_topLevelTextMessageCreatedTimeRange;
};

class ClearChatHistoryResponse : public client_server_protocol_impl::PlainResponse<ClearChatHistoryResponse,
                                     NetworkMessageType::ClearChatHistoryResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(ClearChatHistoryRequest)
HALVET_NETWORK_MESSAGE_CLASS(ClearChatHistoryResponse)

} // namespace client_server_protocol
