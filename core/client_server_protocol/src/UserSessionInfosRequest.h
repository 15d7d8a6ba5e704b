#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for the sessions of a user; answered by UserSessionInfosResponse.
class UserSessionInfosRequest : public Request
{
public:
    // The null request: user 0.
    UserSessionInfosRequest();
    UserSessionInfosRequest(qint32 requestId, qint64 userId);

    qint64 userId() const { return m_userId; }

    // [Int32 request id, Int64 user id]. The null object after a "Wrong
    // args:" line when an item is missing or of another type.
    static UserSessionInfosRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Always shows the null flag as a pair of its own ("isNull()=...").
    QString toString() const override;

private:
    qint64 m_userId;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSessionInfosRequest)

} // namespace client_server_protocol
