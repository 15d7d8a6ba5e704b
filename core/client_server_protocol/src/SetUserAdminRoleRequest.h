#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Makes a user an administrator (true) or takes that role away (false).
class SetUserAdminRoleRequest : public Request
{
public:
    // The null request: user 0, false.
    SetUserAdminRoleRequest();
    SetUserAdminRoleRequest(qint32 requestId, qint64 userId, bool isAdmin);

    qint64 userId() const { return m_userId; }
    bool isAdmin() const { return m_isAdmin; }

    // [Int32 request id, Int64 user id, Bool admin]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static SetUserAdminRoleRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    bool m_isAdmin;
};

class SetUserAdminRoleResponse : public client_server_protocol_impl::PlainResponse<SetUserAdminRoleResponse,
                                     NetworkMessageType::SetUserAdminRoleResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserAdminRoleRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetUserAdminRoleResponse)

} // namespace client_server_protocol
