#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks whether the code a person typed is the one e-mailed for the pending
// registration; answered by CheckEmailAddressVerificationCodeResponse.
class CheckEmailAddressVerificationCodeRequest : public Request
{
public:
    // The null request: empty texts.
    CheckEmailAddressVerificationCodeRequest();
    CheckEmailAddressVerificationCodeRequest(qint32 requestId, const QString& userName,
        const QString& emailAddress, const QString& verificationCode);

    const QString& userName() const { return m_userName; }
    const QString& emailAddress() const { return m_emailAddress; }
    const QString& verificationCode() const { return m_verificationCode; }

    // [Int32 request id, String user name, String e-mail address, String
    // code]. The null object after a "Wrong args:" line when an item is
    // missing or of another type.
    static CheckEmailAddressVerificationCodeRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QString m_userName;
    QString m_emailAddress;
    QString m_verificationCode;
};

HALVET_NETWORK_MESSAGE_CLASS(CheckEmailAddressVerificationCodeRequest)

} // namespace client_server_protocol
