#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for one user's picture unless the client's copy, last modified at the
// given time, is still current; answered by UserPictureResponse.
class UserPictureRequest : public Request
{
public:
    // The null request: zeros.
    UserPictureRequest();
    UserPictureRequest(qint32 requestId, qint64 userId, qint64 userPictureLastModifiedUtcMillis);

    qint64 userId() const { return m_userId; }
    qint64 userPictureLastModifiedUtcMillis() const { return m_userPictureLastModifiedUtcMillis; }

    // [Int32 request id, Int64 user id, Int64 last-modified time of the
    // client's copy]; later items are ignored. The null object after a
    // "Wrong args:" line when one is missing or of another type.
    static UserPictureRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    qint64 m_userPictureLastModifiedUtcMillis;
};

HALVET_NETWORK_MESSAGE_CLASS(UserPictureRequest)

} // namespace client_server_protocol
