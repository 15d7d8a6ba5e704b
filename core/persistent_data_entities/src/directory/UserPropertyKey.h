#pragma once

#include "enums/EnumLike.h"

// Names one member of the user properties (1 to 16, the keys of the user
// properties blob) or the user's picture (17). The directory field mapping
// says which directory attribute feeds which of them.
class UserPropertyKey : public EnumLike<UserPropertyKey, qint16>
{
public:
    enum Value : qint16
    {
        Undefined = 0,
        Title = 1,
        FirstName = 2,
        MiddleName = 3,
        LastName = 4,
        Nickname = 5,
        DateOfBirth = 6,
        JobTitle = 7,
        JobDepartment = 8,
        JobDescription = 9,
        PhoneNumbers = 10,
        EmailAddresses = 11,
        SocialProfileUrls = 12,
        PostalAddresses = 13,
        PersonalGlobalPermissions = 14,
        IsUserForcedToChangeItsPassword = 15,
        IsUserFromDirectoryServer = 16,
        UserAvatar = 17
    };

    constexpr UserPropertyKey(Value value)
        : EnumLike(value)
    {
    }

    // Every key, 0 to 17, ascending.
    static const QList<UserPropertyKey>& allValues() { return allValuesOfTable(); }

    HALVET_ENUM_LIKE_TRAITS(UserPropertyKey, qint16, Undefined, "Unexpected intValue:", false)
    static constexpr EnumLikeEntry kEntries[] = { { Undefined, "Undefined" }, { Title, "Title" },
        { FirstName, "FirstName" }, { MiddleName, "MiddleName" }, { LastName, "LastName" },
        { Nickname, "Nickname" }, { DateOfBirth, "DateOfBirth" }, { JobTitle, "JobTitle" },
        { JobDepartment, "JobDepartment" }, { JobDescription, "JobDescription" },
        { PhoneNumbers, "PhoneNumbers" }, { EmailAddresses, "EmailAddresses" },
        { SocialProfileUrls, "SocialProfileUrls" }, { PostalAddresses, "PostalAddresses" },
        { PersonalGlobalPermissions, "PersonalGlobalPermissions" },
        { IsUserForcedToChangeItsPassword, "IsUserForcedToChangeItsPassword" },
        { IsUserFromDirectoryServer, "IsUserFromDirectoryServer" }, { UserAvatar, "UserAvatar" } };
};
