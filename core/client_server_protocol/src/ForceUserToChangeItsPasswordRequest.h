#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks the server to give a user a new temporary password and to make the
// user change it at the next sign-in; answered by
// ForceUserToChangeItsPasswordResponse.
class ForceUserToChangeItsPasswordRequest : public Request
{
public:
    // The null request: user 0.
    ForceUserToChangeItsPasswordRequest();
    ForceUserToChangeItsPasswordRequest(qint32 requestId, qint64 userId);

    qint64 userId() const { return m_userId; }

    // [Int32 request id, Int64 user id]; later items are ignored. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static ForceUserToChangeItsPasswordRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
};

HALVET_NETWORK_MESSAGE_CLASS(ForceUserToChangeItsPasswordRequest)

} // namespace client_server_protocol
