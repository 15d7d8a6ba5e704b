#pragma once

#include "server_property/ServerPropertyType.h"

#include <QByteArray>
#include <QString>

class DirectoryServerOptions;
class GlobalPermissions;
class PushNotificationOptions;
class RoomPermissions;
class SelfSignedSslCertificateOptions;
class ServerSslOptions;
class SmtpServerOptions;
class UserSelfRegistrationOptions;
class WebApiAccessTokens;

// One server-wide setting: its kind and its record in the record's stored
// byte form (for the server id, the id bytes themselves). One row of the
// server property table.
class ServerProperty
{
public:
    // The null property: type Undefined, no data.
    ServerProperty() = default;

    // The property of a stored row. The blob is read into its record and
    // written again, so the data is always in the writer's current form; a
    // blob that does not read leaves the record's own critical line and stores
    // the bytes of the record it gave back. The server id is kept raw.
    // Undefined gives the null property; a type outside the table logs
    // "Unhandled:" (critical) and gives the null property.
    static ServerProperty fromTypeAndData(const ServerPropertyType& type, const QByteArray& data);

    static ServerProperty fromBasicGlobalPermissions(const GlobalPermissions& permissions);
    static ServerProperty fromWebApiAccessTokens(const WebApiAccessTokens& tokens);
    static ServerProperty fromBasicPublicRoomPermissions(const RoomPermissions& permissions);
    static ServerProperty fromBasicPrivateRoomPermissions(const RoomPermissions& permissions);
    static ServerProperty fromServerSslOptions(const ServerSslOptions& options);
    static ServerProperty fromPushNotificationOptions(const PushNotificationOptions& options);
    static ServerProperty fromDirectoryServerOptions(const DirectoryServerOptions& options);
    static ServerProperty fromSmtpServerOptions(const SmtpServerOptions& options);
    static ServerProperty fromUserSelfRegistrationOptions(const UserSelfRegistrationOptions& options);
    static ServerProperty fromSelfSignedSslCertificateOptions(const SelfSignedSslCertificateOptions& options);
    // The bytes unchanged.
    static ServerProperty fromHalvetServerId(const QByteArray& serverId);

    // The basic permission sets, resolved over all-Granted: a member keeps a
    // stored Denied or Granted and is Granted otherwise. The null property, or
    // a property of another type, gives all Granted.
    GlobalPermissions toBasicGlobalPermissions() const;
    RoomPermissions toBasicPublicRoomPermissions() const;
    RoomPermissions toBasicPrivateRoomPermissions() const;

    // The record read from the data when the type is the record's own kind,
    // else the record's null value.
    ServerSslOptions toServerSslOptions() const;
    PushNotificationOptions toPushNotificationOptions() const;
    DirectoryServerOptions toDirectoryServerOptions() const;
    SmtpServerOptions toSmtpServerOptions() const;
    UserSelfRegistrationOptions toUserSelfRegistrationOptions() const;
    SelfSignedSslCertificateOptions toSelfSignedSslCertificateOptions() const;
    // The token set read from the data for type WebApiAccessTokens, else empty.
    WebApiAccessTokens toWebApiAccessTokens() const;
    // The data for type HalvetServerId, else empty.
    QByteArray toHalvetServerId() const;

    bool isNull() const { return m_isNull; }
    ServerPropertyType type() const { return m_type; }
    const QByteArray& data() const { return m_data; }

    // The type's name and the typed record's text; secrets in option records
    // show as lengths only.
    QString toString() const;

    friend bool operator==(const ServerProperty&, const ServerProperty&) = default;

private:
    ServerProperty(ServerPropertyType type, const QByteArray& data);

    bool m_isNull = true;
    ServerPropertyType m_type = ServerPropertyType::Undefined;
    QByteArray m_data;
};
