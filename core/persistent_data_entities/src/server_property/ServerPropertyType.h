/*
 * Names each kind of server-wide setting as a fixed signed 8-bit number on the EnumLike base.
 * kEntries pairs every one of the twelve values with a name spelled like its enumerator. A
 * ServerProperty row carries one of these kinds next to its data, and the kind decides which
 * record that data is read into.
 */
#pragma once

#include "enums/EnumLike.h"

// The kind of a server-wide setting; the number is the TYPE column of the
// stored property, so the numbers are fixed (there is no 5).
class ServerPropertyType : public EnumLike<ServerPropertyType, qint8>
{
public:
    enum Value : qint8
    {
        Undefined = 0,
        BasicGlobalPermissions = 1,
        WebApiAccessTokens = 2,
        BasicPublicRoomPermissions = 3,
        BasicPrivateRoomPermissions = 4,
        ServerSslOptions = 6,
        PushNotificationOptions = 7,
        DirectoryServerOptions = 8,
        SmtpServerOptions = 9,
        UserSelfRegistrationOptions = 10,
        // Unlike the other kinds, this one holds raw id bytes rather than a serialized record.
        HalvetServerId = 11,
        SelfSignedSslCertificateOptions = 12
    };

    constexpr ServerPropertyType(Value value)
        : EnumLike(value)
    {
    }

    // kEntries lists all twelve values in ascending order, so a new kind needs a number above 12
    // and its own entry here to get a name.
    HALVET_ENUM_LIKE_TRAITS(ServerPropertyType, qint8, Undefined, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { Undefined, "Undefined" },
        { BasicGlobalPermissions, "BasicGlobalPermissions" }, { WebApiAccessTokens, "WebApiAccessTokens" },
        { BasicPublicRoomPermissions, "BasicPublicRoomPermissions" },
        { BasicPrivateRoomPermissions, "BasicPrivateRoomPermissions" },
        { ServerSslOptions, "ServerSslOptions" }, { PushNotificationOptions, "PushNotificationOptions" },
        { DirectoryServerOptions, "DirectoryServerOptions" }, { SmtpServerOptions, "SmtpServerOptions" },
        { UserSelfRegistrationOptions, "UserSelfRegistrationOptions" }, { HalvetServerId, "HalvetServerId" },
        { SelfSignedSslCertificateOptions, "SelfSignedSslCertificateOptions" } };
};
