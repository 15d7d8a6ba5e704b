#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "enums/UserStatus.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Changes a user's account status (active, suspended, being deleted).
class SetUserStatusRequest : public Request
{
public:
    // The null request: user 0, Active.
    SetUserStatusRequest();
    SetUserStatusRequest(qint32 requestId, qint64 userId, UserStatus userStatus);

    qint64 userId() const { return m_userId; }
    UserStatus userStatus() const { return m_userStatus; }

    // [Int32 request id, Int64 user id, Int8 status]; later items are
    // ignored. The status byte is signed; one outside the list logs
    // "Unexpected intValue:" and reads as Suspended, the status that grants
    // nothing, without failing the request. The null object after a "Wrong
    // args:" line when an item is missing or of another type.
    static SetUserStatusRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    UserStatus m_userStatus;
};

class SetUserStatusResponse : public client_server_protocol_impl::PlainResponse<SetUserStatusResponse,
                                  NetworkMessageType::SetUserStatusResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserStatusRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetUserStatusResponse)

} // namespace client_server_protocol
