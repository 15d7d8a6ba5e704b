#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QString>

namespace client_server_protocol {

// Registers the device token for VoIP push notifications of the sender's own
// session.
class SetVoIPDeviceTokenRequest : public Request
{
public:
    // The null request: request id 0, empty token.
    SetVoIPDeviceTokenRequest();
    SetVoIPDeviceTokenRequest(qint32 requestId, const QString& voIPDeviceToken);

    const QString& voIPDeviceToken() const { return m_voIPDeviceToken; }

    // [Int32 request id, String token]; later items are ignored. The null
    // object after a "Wrong args:" line when either is missing or of another
    // type.
    static SetVoIPDeviceTokenRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The token as it is.
    QString toString() const override;

private:
    QString m_voIPDeviceToken;
};

class SetVoIPDeviceTokenResponse
    : public client_server_protocol_impl::PlainResponse<SetVoIPDeviceTokenResponse,
          NetworkMessageType::SetVoIPDeviceTokenResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetVoIPDeviceTokenRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetVoIPDeviceTokenResponse)

} // namespace client_server_protocol
