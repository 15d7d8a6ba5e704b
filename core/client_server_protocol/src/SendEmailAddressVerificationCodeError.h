#pragma once

#include "enums/EnumLike.h"

// The outcome of sending an e-mail verification code, as its response
// reports it. A number outside the list reads as UnspecifiedError, logged
// "Unhandled case:".
class SendEmailAddressVerificationCodeError : public EnumLike<SendEmailAddressVerificationCodeError, qint8>
{
public:
    enum Value : qint8
    {
        NoError = 0,
        UserSelfRegistrationDisabled = 1,
        EmailAddressVerificationDisabled = 2,
        UsernameIsAlreadyInUse = 3,
        EmailAddressIsAlreadyInUse = 4,
        InvalidSmtpServerOptions = 5,
        // The mail server refused or failed; the response's text names the
        // mail client's error.
        EmailSendingError = 6,
        TimedOut = 7,
        UnspecifiedError = 8
    };

    constexpr SendEmailAddressVerificationCodeError(Value value = NoError)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(
        SendEmailAddressVerificationCodeError, qint8, UnspecifiedError, "Unhandled case:", true)
    static constexpr EnumLikeEntry kEntries[] = { { NoError, "NoError" },
        { UserSelfRegistrationDisabled, "UserSelfRegistrationDisabled" },
        { EmailAddressVerificationDisabled, "EmailAddressVerificationDisabled" },
        { UsernameIsAlreadyInUse, "UsernameIsAlreadyInUse" },
        { EmailAddressIsAlreadyInUse, "EmailAddressIsAlreadyInUse" },
        { InvalidSmtpServerOptions, "InvalidSmtpServerOptions" }, { EmailSendingError, "EmailSendingError" },
        { TimedOut, "TimedOut" }, { UnspecifiedError, "UnspecifiedError" } };
};
