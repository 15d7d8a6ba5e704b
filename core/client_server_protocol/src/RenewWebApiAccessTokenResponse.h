#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

#include <QByteArray>

namespace client_server_protocol {

// The new Web API access token, or an empty one when the user was not found.
// Carries no error item.
class RenewWebApiAccessTokenResponse : public Response
{
public:
    // The null response: empty token.
    RenewWebApiAccessTokenResponse();
    RenewWebApiAccessTokenResponse(qint32 requestId, const QByteArray& webApiAccessToken);

    // A credential: whoever holds it calls the Web API as the user. The
    // server keeps only its hash.
    const QByteArray& webApiAccessToken() const { return m_webApiAccessToken; }

    // [Int32 request id, ByteArray token of any length]; later items are
    // ignored. Always NoError. The null object after a "Wrong args:" line,
    // with byte arrays masked, when an item is missing or of another type.
    static RenewWebApiAccessTokenResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Shows the token's length, never the token: texts end up in logs.
    QString toString() const override;

private:
    QByteArray m_webApiAccessToken;
};

HALVET_NETWORK_MESSAGE_CLASS(RenewWebApiAccessTokenResponse)

} // namespace client_server_protocol
