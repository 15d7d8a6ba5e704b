#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Issues a new Web API access token for a user, replacing the old one;
// answered by RenewWebApiAccessTokenResponse.
class RenewWebApiAccessTokenRequest : public Request
{
public:
    // The null request: user 0, expiry 0.
    RenewWebApiAccessTokenRequest();
    RenewWebApiAccessTokenRequest(qint32 requestId, qint64 targetUserId, qint64 expireUtcInMillis);

    qint64 targetUserId() const { return m_targetUserId; }
    // When the client asks the token to expire; carried, not acted on.
    qint64 expireUtcInMillis() const { return m_expireUtcInMillis; }

    // [Int32 request id, Int64 user id, Int64 expiry]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static RenewWebApiAccessTokenRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_targetUserId;
    qint64 m_expireUtcInMillis;
};

HALVET_NETWORK_MESSAGE_CLASS(RenewWebApiAccessTokenRequest)

} // namespace client_server_protocol
