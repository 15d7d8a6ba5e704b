#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Creates the private room of the requester and another user, or finds the
// one they already share; answered by CreatePrivateRoomResponse.
class CreatePrivateRoomRequest : public Request
{
public:
    // The null request: user 0.
    CreatePrivateRoomRequest();
    CreatePrivateRoomRequest(qint32 requestId, qint64 userId);

    qint64 userId() const { return m_userId; }

    // [Int32 request id, Int64 other user's id]; later items are ignored.
    // The null object after a "Wrong args:" line when either is missing or
    // of another type.
    static CreatePrivateRoomRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
};

HALVET_NETWORK_MESSAGE_CLASS(CreatePrivateRoomRequest)

} // namespace client_server_protocol
