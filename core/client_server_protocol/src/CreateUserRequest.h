#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "user/UserProperties.h"

#include <QString>

namespace client_server_protocol {

// Creates a user account; answered by CreateUserResponse. Carries the
// password in clear text: it never reaches a log line.
class CreateUserRequest : public Request
{
public:
    // The null request: empty texts, default properties.
    CreateUserRequest();
    CreateUserRequest(qint32 requestId, const QString& userName, const QString& password,
        const UserProperties& userProperties);

    const QString& userName() const { return m_userName; }
    const QString& password() const { return m_password; }
    const UserProperties& userProperties() const { return m_userProperties; }

    // [Int32 request id, String user name, String password, ByteArray
    // properties]; later items are ignored. Older clients send no properties:
    // a missing or mistyped fourth item reads as empty properties bytes. The
    // null object after a "Wrong args:" line, with its texts masked, when one
    // of the first three is missing or of another type.
    static CreateUserRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The password's length only.
    QString toString() const override;

private:
    QString m_userName;
    QString m_password;
    UserProperties m_userProperties;
};

HALVET_NETWORK_MESSAGE_CLASS(CreateUserRequest)

} // namespace client_server_protocol
