#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "session/UserSessionSettings.h"

namespace client_server_protocol {

// Sets the echo switches of the sender's own session.
class SetUserSessionSettingsRequest : public Request
{
public:
    // The null request: the null settings.
    SetUserSessionSettingsRequest();
    SetUserSessionSettingsRequest(qint32 requestId, const UserSessionSettings& userSessionSettings);

    const UserSessionSettings& userSessionSettings() const { return m_userSessionSettings; }

    // [Int32 request id, ByteArray settings]. Settings bytes that do not read
    // give a request holding the null settings, after the settings' own line.
    // The null object after a "Wrong args:" line when an item is missing or
    // of another type.
    static SetUserSessionSettingsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    UserSessionSettings m_userSessionSettings;
};

class SetUserSessionSettingsResponse
    : public client_server_protocol_impl::PlainResponse<SetUserSessionSettingsResponse,
          NetworkMessageType::SetUserSessionSettingsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserSessionSettingsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetUserSessionSettingsResponse)

} // namespace client_server_protocol
