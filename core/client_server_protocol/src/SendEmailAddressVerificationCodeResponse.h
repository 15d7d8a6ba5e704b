#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "SendEmailAddressVerificationCodeError.h"

namespace client_server_protocol {

// The outcome of sending a verification code, with a text that explains it.
// Its body has no error item: the outcome travels in its own member.
class SendEmailAddressVerificationCodeResponse : public Response
{
public:
    // The null response: NoError, empty text.
    SendEmailAddressVerificationCodeResponse();
    // NoError as the (unsent) response error.
    SendEmailAddressVerificationCodeResponse(qint32 requestId,
        SendEmailAddressVerificationCodeError sendEmailAddressVerificationCodeError,
        const QString& errorString);

    SendEmailAddressVerificationCodeError sendEmailAddressVerificationCodeError() const
    {
        return m_sendEmailAddressVerificationCodeError;
    }
    const QString& errorString() const { return m_errorString; }

    // [Int32 request id, Int8 outcome, String text]. An outcome outside the
    // list reads as UnspecifiedError after its own line. The null object
    // after a "Wrong args:" line when an item is missing or of another type.
    static SendEmailAddressVerificationCodeResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    SendEmailAddressVerificationCodeError m_sendEmailAddressVerificationCodeError;
    QString m_errorString;
};

HALVET_NETWORK_MESSAGE_CLASS(SendEmailAddressVerificationCodeResponse)

} // namespace client_server_protocol
