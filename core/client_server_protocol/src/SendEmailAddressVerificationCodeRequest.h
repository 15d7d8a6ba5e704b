#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks the server to e-mail a verification code for a pending registration;
// answered by SendEmailAddressVerificationCodeResponse.
class SendEmailAddressVerificationCodeRequest : public Request
{
public:
    // The null request: empty texts.
    SendEmailAddressVerificationCodeRequest();
    SendEmailAddressVerificationCodeRequest(
        qint32 requestId, const QString& userName, const QString& emailAddress);

    const QString& userName() const { return m_userName; }
    const QString& emailAddress() const { return m_emailAddress; }

    // [Int32 request id, String user name, String e-mail address]. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static SendEmailAddressVerificationCodeRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QString m_userName;
    QString m_emailAddress;
};

HALVET_NETWORK_MESSAGE_CLASS(SendEmailAddressVerificationCodeRequest)

} // namespace client_server_protocol
