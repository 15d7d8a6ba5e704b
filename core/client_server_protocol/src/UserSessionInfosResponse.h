#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "session/UserSessionInfo.h"

namespace client_server_protocol {

// The sessions of the user a UserSessionInfosRequest named.
class UserSessionInfosResponse : public Response
{
public:
    // The null response: user 0, no sessions.
    UserSessionInfosResponse();
    UserSessionInfosResponse(qint32 requestId, const ResponseError& error, qint64 userId,
        const UserSessionInfoList& userSessionInfos);

    qint64 userId() const { return m_userId; }
    const UserSessionInfoList& userSessionInfos() const { return m_userSessionInfos; }

    // [Int32 request id, ByteArray error, Int64 user id, ByteArray session
    // infos]. The null object after a "Wrong args:" line when an item is
    // missing or of another type, or the infos do not read (after the
    // infos' own line).
    static UserSessionInfosResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of sessions, never their content.
    QString toString() const override;

private:
    qint64 m_userId;
    UserSessionInfoList m_userSessionInfos;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSessionInfosResponse)

} // namespace client_server_protocol
