#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The temporary password the server gave a user, for the administrator who
// asked; empty with an error. The password is a credential: the text form
// shows its length, and a malformed body is logged with its strings masked.
class ForceUserToChangeItsPasswordResponse : public Response
{
public:
    // The null response: user 0, empty password.
    ForceUserToChangeItsPasswordResponse();
    ForceUserToChangeItsPasswordResponse(
        qint32 requestId, const ResponseError& error, qint64 userId, const QString& newTemporaryPassword);

    qint64 userId() const { return m_userId; }
    const QString& newTemporaryPassword() const { return m_newTemporaryPassword; }

    // [Int32 request id, ByteArray error, Int64 user id, String password];
    // later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type; error bytes that do not
    // decode give NoError after their own line.
    static ForceUserToChangeItsPasswordResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    QString m_newTemporaryPassword;
};

HALVET_NETWORK_MESSAGE_CLASS(ForceUserToChangeItsPasswordResponse)

} // namespace client_server_protocol
