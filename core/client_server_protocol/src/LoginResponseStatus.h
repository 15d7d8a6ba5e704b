/*
 * Defines the login outcome codes as an EnumLike backed by qint8, with a printed name for each
 * value. The Value list and kEntries must list the same codes so that every value prints by name.
 * The traits macro is given UnknownError together with an "Unexpected value:" text.
 */
#pragma once

#include "enums/EnumLike.h"

// The outcome of a login, as the login response reports it.
class LoginResponseStatus : public EnumLike<LoginResponseStatus, qint8>
{
public:
    // These numbers travel as the login response's Int8 item, so existing codes must keep their
    // numbers. Code 7 has no member.
    enum Value : qint8
    {
        Success = 0,
        NoSuchUserError = 1,
        InvalidPasswordError = 2,
        UnknownError = 3,
        AccountIsNotActiveError = 4,
        DirectoryServerInvalidCredentialsError = 5,
        DirectoryServerUnavailableError = 6,
        DirectoryServerMisconfigurationError = 8,
        DirectoryServerDuplicateUsersError = 9,
        DirectoryServerUserSearchError = 10,
        DirectoryServerUnsupportedUserNameError = 11
    };

    // Not explicit, so a plain Value converts wherever a LoginResponseStatus is expected, as in
    // LoginResponse's default member values.
    constexpr LoginResponseStatus(Value value)
        : EnumLike(value)
    {
    }

    // Each entry pairs a value with the name that name() gives, and any new value needs its own
    // entry here.
    HALVET_ENUM_LIKE_TRAITS(LoginResponseStatus, qint8, UnknownError, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { Success, "Success" },
        { NoSuchUserError, "NoSuchUserError" }, { InvalidPasswordError, "InvalidPasswordError" },
        { UnknownError, "UnknownError" }, { AccountIsNotActiveError, "AccountIsNotActiveError" },
        { DirectoryServerInvalidCredentialsError, "DirectoryServerInvalidCredentialsError" },
        { DirectoryServerUnavailableError, "DirectoryServerUnavailableError" },
        { DirectoryServerMisconfigurationError, "DirectoryServerMisconfigurationError" },
        { DirectoryServerDuplicateUsersError, "DirectoryServerDuplicateUsersError" },
        { DirectoryServerUserSearchError, "DirectoryServerUserSearchError" },
        { DirectoryServerUnsupportedUserNameError, "DirectoryServerUnsupportedUserNameError" } };
};
