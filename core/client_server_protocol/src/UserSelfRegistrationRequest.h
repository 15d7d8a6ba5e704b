#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Creates an account for a person without one: user name, password in clear
// text, e-mail address and the code e-mailed to it (checked only when the
// server requires verification). Answered by UserSelfRegistrationResponse.
class UserSelfRegistrationRequest : public Request
{
public:
    // The null request: empty texts.
    UserSelfRegistrationRequest();
    UserSelfRegistrationRequest(qint32 requestId, const QString& userName, const QString& password,
        const QString& emailAddress, const QString& verificationCode);

    const QString& userName() const { return m_userName; }
    const QString& password() const { return m_password; }
    const QString& emailAddress() const { return m_emailAddress; }
    const QString& verificationCode() const { return m_verificationCode; }

    // [Int32 request id, String user name, String password, String e-mail
    // address, String code]; all five required. The null object after a
    // "Wrong args:" line, texts masked, when an item is missing or of another
    // type.
    static UserSelfRegistrationRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The password's length, never the password.
    QString toString() const override;

private:
    QString m_userName;
    QString m_password;
    QString m_emailAddress;
    QString m_verificationCode;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSelfRegistrationRequest)

} // namespace client_server_protocol
