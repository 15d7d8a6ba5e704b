#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QString>

namespace client_server_protocol {

// Creates a public room with the requester as its first member; answered by
// CreatePublicRoomResponse.
class CreatePublicRoomRequest : public Request
{
public:
    // The null request: empty name.
    CreatePublicRoomRequest();
    CreatePublicRoomRequest(qint32 requestId, const QString& roomName);

    const QString& roomName() const { return m_roomName; }

    // [Int32 request id, String room name]; later items are ignored. The
    // null object after a "Wrong args:" line when either is missing or of
    // another type.
    static CreatePublicRoomRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QString m_roomName;
};

HALVET_NETWORK_MESSAGE_CLASS(CreatePublicRoomRequest)

} // namespace client_server_protocol
