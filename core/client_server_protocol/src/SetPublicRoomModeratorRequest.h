#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Makes a member of a public room a moderator (true) or takes that role
// away (false).
class SetPublicRoomModeratorRequest : public Request
{
public:
    // The null request: ids 0, flag false.
    SetPublicRoomModeratorRequest();
    SetPublicRoomModeratorRequest(qint32 requestId, qint64 roomId, qint64 targetUserId, bool isModerator);

    qint64 roomId() const { return m_roomId; }
    qint64 targetUserId() const { return m_targetUserId; }
    bool isModerator() const { return m_isModerator; }

    // [Int32 request id, Int64 room id, Int64 member's user id, Bool
    // moderator]; later items are ignored. The null object after a "Wrong
    // args:" line when one is missing or of another type.
    static SetPublicRoomModeratorRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_targetUserId;
    bool m_isModerator;
};

class SetPublicRoomModeratorResponse
    : public client_server_protocol_impl::PlainResponse<SetPublicRoomModeratorResponse,
          NetworkMessageType::SetPublicRoomModeratorResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetPublicRoomModeratorRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetPublicRoomModeratorResponse)

} // namespace client_server_protocol
