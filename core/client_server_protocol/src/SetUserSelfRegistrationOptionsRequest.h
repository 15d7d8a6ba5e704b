#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "server_options/UserSelfRegistrationOptions.h"

namespace client_server_protocol {

// Stores new self-registration options for the server. Needs a session and
// the permission.
class SetUserSelfRegistrationOptionsRequest : public Request
{
public:
    // The null request: the null options.
    SetUserSelfRegistrationOptionsRequest();
    SetUserSelfRegistrationOptionsRequest(
        qint32 requestId, const UserSelfRegistrationOptions& userSelfRegistrationOptions);

    const UserSelfRegistrationOptions& userSelfRegistrationOptions() const
    {
        return m_userSelfRegistrationOptions;
    }

    // [Int32 request id, ByteArray options]. Option bytes that do not read
    // give a request holding the null options, after the options' own line.
    // The null object after a "Wrong args:" line when an item is missing or
    // of another type.
    static SetUserSelfRegistrationOptionsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Has no null pair: even the null request prints its two pairs.
    QString toString() const override;

private:
    UserSelfRegistrationOptions m_userSelfRegistrationOptions;
};

class SetUserSelfRegistrationOptionsResponse
    : public client_server_protocol_impl::PlainResponse<SetUserSelfRegistrationOptionsResponse,
          NetworkMessageType::SetUserSelfRegistrationOptionsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserSelfRegistrationOptionsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetUserSelfRegistrationOptionsResponse)

} // namespace client_server_protocol
