#pragma once

#include "LoginResponseStatus.h"
#include "NetworkMessageClass.h"
#include "Response.h"

#include <QByteArray>

namespace client_server_protocol {

// The outcome of a login: the status, and on success the new session's id
// and the user's id. Carries no error item: a failed login is told by the
// status alone.
class LoginResponse : public Response
{
public:
    // The null response: status UnknownError, empty session id, user id 0.
    LoginResponse();
    // An error response: the members keep their null defaults, so the bytes
    // read back as status UnknownError; the error itself is never sent.
    LoginResponse(qint32 requestId, const ResponseError& error);
    LoginResponse(qint32 requestId, LoginResponseStatus status, const QByteArray& userSessionId,
        qint64 userId, bool isCloudModeEnabled);

    LoginResponseStatus status() const { return m_status; }
    // A credential: whoever holds it acts as the user.
    const QByteArray& userSessionId() const { return m_userSessionId; }
    qint64 userId() const { return m_userId; }
    bool isCloudModeEnabled() const { return m_isCloudModeEnabled; }

    // [Int32 request id, Int8 status, ByteArray session id, Int64 user id,
    // Bool cloud mode]; the last two are optional (-1 and false). Always
    // NoError. The null object after a "Wrong args:" line with the byte
    // arrays masked.
    static LoginResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Shows the session id in hexadecimal: not for log lines.
    QString toString() const override;
    // toString with the session id replaced by its length; what log lines use.
    QString toRedactedString() const;

private:
    QString text(bool redactSessionId) const;

    LoginResponseStatus m_status;
    QByteArray m_userSessionId;
    qint64 m_userId;
    bool m_isCloudModeEnabled;
};

HALVET_NETWORK_MESSAGE_CLASS(LoginResponse)

} // namespace client_server_protocol
