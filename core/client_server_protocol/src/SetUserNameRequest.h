#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QString>

namespace client_server_protocol {

// Gives a user a new user name; answered by SetUserNameResponse.
class SetUserNameRequest : public Request
{
public:
    // The null request: user 0, empty name.
    SetUserNameRequest();
    SetUserNameRequest(qint32 requestId, qint64 userId, const QString& userName);

    qint64 userId() const { return m_userId; }
    const QString& userName() const { return m_userName; }

    // [Int32 request id, Int64 user id, String new user name]; later items
    // are ignored. The null object after a "Wrong args:" line when one is
    // missing or of another type.
    static SetUserNameRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    QString m_userName;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserNameRequest)

} // namespace client_server_protocol
