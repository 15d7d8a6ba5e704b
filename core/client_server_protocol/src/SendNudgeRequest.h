#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QList>

namespace client_server_protocol {

// Nudges users in a room's name; users who are not members are skipped.
class SendNudgeRequest : public Request
{
public:
    // The null request: room 0, no users.
    SendNudgeRequest();
    // Keeps the user ids in the order given.
    SendNudgeRequest(qint32 requestId, qint64 roomId, const QList<qint64>& userIds);

    qint64 roomId() const { return m_roomId; }
    // Ascending without repeats once read: the server searches it.
    const QList<qint64>& userIds() const { return m_userIds; }

    // [Int32 request id, Int64 room id, Int64List user ids]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static SendNudgeRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    QList<qint64> m_userIds;
};

class SendNudgeResponse : public client_server_protocol_impl::PlainResponse<SendNudgeResponse,
                              NetworkMessageType::SendNudgeResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SendNudgeRequest)
HALVET_NETWORK_MESSAGE_CLASS(SendNudgeResponse)

} // namespace client_server_protocol
