#pragma once

#include "access_tokens/WebApiAccessTokens.h"
#include "permissions/GlobalPermissions.h"
#include "permissions/RoomPermissions.h"
#include "server_options/DirectoryServerOptions.h"
#include "server_options/PushNotificationOptions.h"
#include "server_options/SelfSignedSslCertificateOptions.h"
#include "server_options/ServerSslOptions.h"
#include "server_options/SmtpServerOptions.h"
#include "server_options/UserSelfRegistrationOptions.h"

#include <QByteArray>
#include <QObject>

// The server-wide settings, one stored property per kind. Getters give the
// kind's default when nothing is stored; setters write and emit
// ServerPropertyChangedEngineEvent only when the value differs from the
// stored one.
class ServerPropertyEngine : public QObject
{
    Q_OBJECT
public:
    explicit ServerPropertyEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // The stored permissions laid over all-Granted.
    virtual GlobalPermissions basicGlobalPermissions() = 0;
    virtual void setBasicGlobalPermissions(const GlobalPermissions& permissions) = 0;
    virtual RoomPermissions basicPublicRoomPermissions() = 0;
    virtual void setBasicPublicRoomPermissions(const RoomPermissions& permissions) = 0;
    virtual RoomPermissions basicPrivateRoomPermissions() = 0;
    virtual void setBasicPrivateRoomPermissions(const RoomPermissions& permissions) = 0;
    virtual WebApiAccessTokens webApiAccessTokens() = 0;
    virtual void setWebApiAccessTokens(const WebApiAccessTokens& tokens) = 0;
    virtual ServerSslOptions serverSslOptions() = 0;
    virtual void setServerSslOptions(const ServerSslOptions& options) = 0;
    virtual PushNotificationOptions pushNotificationOptions() = 0;
    virtual void setPushNotificationOptions(const PushNotificationOptions& options) = 0;
    virtual DirectoryServerOptions directoryServerOptions() = 0;
    virtual void setDirectoryServerOptions(const DirectoryServerOptions& options) = 0;
    virtual SmtpServerOptions smtpServerOptions() = 0;
    virtual void setSmtpServerOptions(const SmtpServerOptions& options) = 0;
    virtual UserSelfRegistrationOptions userSelfRegistrationOptions() = 0;
    virtual void setUserSelfRegistrationOptions(const UserSelfRegistrationOptions& options) = 0;
    // The server's own 16-byte identifier, made from the cryptographic
    // source and stored on the first read of a database.
    virtual QByteArray halvetServerId() = 0;
    virtual void setHalvetServerId(const QByteArray& serverId) = 0;
    // The null record when none is stored.
    virtual SelfSignedSslCertificateOptions selfSignedSslCertificateOptions() = 0;
    virtual void setSelfSignedSslCertificateOptions(const SelfSignedSslCertificateOptions& options) = 0;
};
