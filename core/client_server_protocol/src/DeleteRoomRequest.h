#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Deletes a room with its memberships and messages.
class DeleteRoomRequest : public Request
{
public:
    // The null request: room 0.
    DeleteRoomRequest();
    DeleteRoomRequest(qint32 requestId, qint64 roomId);

    qint64 roomId() const { return m_roomId; }

    // [Int32 request id, Int64 room id]; later items are ignored. The null
    // object after a "Wrong args:" line when either is missing or of another
    // type.
    static DeleteRoomRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
};

class DeleteRoomResponse : public client_server_protocol_impl::PlainResponse<DeleteRoomResponse,
                               NetworkMessageType::DeleteRoomResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(DeleteRoomRequest)
HALVET_NETWORK_MESSAGE_CLASS(DeleteRoomResponse)

} // namespace client_server_protocol
