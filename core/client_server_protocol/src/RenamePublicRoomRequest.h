#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QString>

namespace client_server_protocol {

// Gives a public room a new name.
class RenamePublicRoomRequest : public Request
{
public:
    // The null request: room 0, empty name.
    RenamePublicRoomRequest();
    RenamePublicRoomRequest(qint32 requestId, qint64 roomId, const QString& roomName);

    qint64 roomId() const { return m_roomId; }
    const QString& roomName() const { return m_roomName; }

    // [Int32 request id, Int64 room id, String new name]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static RenamePublicRoomRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    QString m_roomName;
};

class RenamePublicRoomResponse : public client_server_protocol_impl::PlainResponse<RenamePublicRoomResponse,
                                     NetworkMessageType::RenamePublicRoomResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(RenamePublicRoomRequest)
HALVET_NETWORK_MESSAGE_CLASS(RenamePublicRoomResponse)

} // namespace client_server_protocol
