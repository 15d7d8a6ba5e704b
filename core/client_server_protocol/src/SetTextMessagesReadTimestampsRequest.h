#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QList>

namespace client_server_protocol {

// Marks text messages as read by the sender. The server builds it too, for
// the Web API.
class SetTextMessagesReadTimestampsRequest : public Request
{
public:
    // The null request: both lists empty.
    SetTextMessagesReadTimestampsRequest();
    // `readTimestamps`: empty (the handler then uses its own time for every
    // id), or one UTC-millisecond time per id, in the same order.
    SetTextMessagesReadTimestampsRequest(
        qint32 requestId, const QList<qint64>& textMessageIds, const QList<qint64>& readTimestamps);

    // In the sender's order: the times pair with them by position, so the
    // ids are neither sorted nor cleared of repeats.
    const QList<qint64>& textMessageIds() const { return m_textMessageIds; }
    const QList<qint64>& readTimestamps() const { return m_readTimestamps; }

    // [Int32 request id, Int64List ids, Int64List times]; the times are
    // optional (older clients send two items). The null object after a
    // "Wrong args:" line when an item that is read does not fit, or after
    // "Wrong readTimestamps size" when there are times but not one per id.
    static SetTextMessagesReadTimestampsRequest fromArgs(const ArgList& args);
    // Always all three items.
    ArgList toArgs() const override;
    // The lists show as their sizes.
    QString toString() const override;

private:
    QList<qint64> m_textMessageIds;
    QList<qint64> m_readTimestamps;
};

class SetTextMessagesReadTimestampsResponse
    : public client_server_protocol_impl::PlainResponse<SetTextMessagesReadTimestampsResponse,
          NetworkMessageType::SetTextMessagesReadTimestampsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetTextMessagesReadTimestampsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetTextMessagesReadTimestampsResponse)

} // namespace client_server_protocol
