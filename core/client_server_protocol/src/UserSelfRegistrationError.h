/*
 * Defines the self-registration outcome codes as a qint8 enum wrapped in EnumLike, together with a
 * name table covering every value. The traits macro supplies the fallback value and log text used
 * when a number does not match an entry.
 */
#pragma once

#include "enums/EnumLike.h"

// The outcome of a self-registration, as its response reports it. A number
// outside the list reads as UnspecifiedError, logged "Unhandled case:".
class UserSelfRegistrationError : public EnumLike<UserSelfRegistrationError, qint8>
{
public:
    // These numbers are what goes into the response, so an existing value must keep its number. A
    // new value also needs its own row in kEntries.
    enum Value : qint8
    {
        NoError = 0,
        UserSelfRegistrationDisabled = 1,
        InvalidUserName = 2,
        InvalidPassword = 3,
        EmailAddressVerificationFailed = 4,
        CannotCreateUserInDatabase = 5,
        UnspecifiedError = 6
    };

    // The constructor is not explicit, so a plain Value such as InvalidPassword converts
    // implicitly, and a default-built object is NoError.
    constexpr UserSelfRegistrationError(Value value = NoError)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(UserSelfRegistrationError, qint8, UnspecifiedError, "Unhandled case:", true)
    static constexpr EnumLikeEntry kEntries[]
        = { { NoError, "NoError" }, { UserSelfRegistrationDisabled, "UserSelfRegistrationDisabled" },
              { InvalidUserName, "InvalidUserName" }, { InvalidPassword, "InvalidPassword" },
              { EmailAddressVerificationFailed, "EmailAddressVerificationFailed" },
              { CannotCreateUserInDatabase, "CannotCreateUserInDatabase" },
              { UnspecifiedError, "UnspecifiedError" } };
};
