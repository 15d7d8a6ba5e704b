#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "session/ClientType.h"

#include <QString>

namespace client_server_protocol {

// Opens a user session. Accepted before login, so its body comes from
// anyone: the password never reaches a log line.
class LoginRequest : public Request
{
public:
    // The null request: empty texts, client type Unknown, flag false.
    LoginRequest();
    LoginRequest(qint32 requestId, const QString& userName, const QString& password, ClientType clientType,
        const QString& clientDeviceToken, bool isClientSignedByProductionCertificate);

    const QString& userName() const { return m_userName; }
    const QString& password() const { return m_password; }
    ClientType clientType() const { return m_clientType; }
    const QString& clientDeviceToken() const { return m_clientDeviceToken; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }

    // [Int32 request id, String user name, String password, Int8 client type,
    // String device token, Bool signed flag]. Older clients stop after the
    // password (no client type and token) or after the token (the flag then
    // reads true). The null object after a "Wrong args:" line with the texts
    // masked when an item that is read does not fit.
    static LoginRequest fromArgs(const ArgList& args);
    // Always all six items.
    ArgList toArgs() const override;
    // Without the password.
    QString toString() const override;

private:
    QString m_userName;
    QString m_password;
    ClientType m_clientType;
    QString m_clientDeviceToken;
    bool m_isClientSignedByProductionCertificate;
};

HALVET_NETWORK_MESSAGE_CLASS(LoginRequest)

} // namespace client_server_protocol
