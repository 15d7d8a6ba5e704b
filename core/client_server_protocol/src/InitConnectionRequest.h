#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QByteArray>

namespace client_server_protocol {

// Attaches a further connection to a session the client already has, named
// by the session id it got at login. Answered by InitConnectionResponse.
class InitConnectionRequest : public Request
{
public:
    // The null request: empty session id.
    InitConnectionRequest();
    InitConnectionRequest(qint32 requestId, const QByteArray& userSessionId);

    // A credential: whoever holds it acts as the user.
    const QByteArray& userSessionId() const { return m_userSessionId; }

    // [Int32 request id, ByteArray session id]. The null object after a
    // "Wrong args:" line, byte arrays masked, when either is missing or of
    // another type.
    static InitConnectionRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Shows the session id in hexadecimal: not for log lines.
    QString toString() const override;
    // toString with the session id replaced by its length; what log lines use.
    QString toRedactedString() const;

private:
    QString text(bool redactSessionId) const;

    QByteArray m_userSessionId;
};

HALVET_NETWORK_MESSAGE_CLASS(InitConnectionRequest)

} // namespace client_server_protocol
