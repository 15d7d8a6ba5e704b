#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "permissions/GlobalPermissions.h"

namespace client_server_protocol {

// Replaces one user's personal permissions outside rooms.
class SetPersonalGlobalPermissionsRequest : public Request
{
public:
    // The null request: ids 0, every entry Inherited.
    SetPersonalGlobalPermissionsRequest();
    SetPersonalGlobalPermissionsRequest(
        qint32 requestId, qint64 userId, const GlobalPermissions& personalGlobalPermissions);

    qint64 userId() const { return m_userId; }
    const GlobalPermissions& personalGlobalPermissions() const { return m_personalGlobalPermissions; }

    // [Int32 request id, Int64 user id, ByteArray set]; later items are
    // ignored. Empty set bytes give every entry Inherited. The null object
    // after a "Wrong args:" line when an item is missing or of another type,
    // or the bytes are no permission set (after the set's own line).
    static SetPersonalGlobalPermissionsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    GlobalPermissions m_personalGlobalPermissions;
};

class SetPersonalGlobalPermissionsResponse
    : public client_server_protocol_impl::PlainResponse<SetPersonalGlobalPermissionsResponse,
          NetworkMessageType::SetPersonalGlobalPermissionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetPersonalGlobalPermissionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetPersonalGlobalPermissionsResponse)

} // namespace client_server_protocol
