#pragma once

#include "ServerPropertyEngine.h"

#include "server_property/ServerProperty.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

// Server properties through the server property data-access object. Keeps
// nothing in memory: every getter reads storage.
class ServerPropertyEngineImpl : public ServerPropertyEngine
{
    Q_OBJECT
public:
    // Bytes of a server id made on the first read of a database.
    static constexpr int kServerIdSize = 16;

    // The storage is not owned; the engine is the parent.
    ServerPropertyEngineImpl(Storage* storage, Engine* engine);

    GlobalPermissions basicGlobalPermissions() override;
    void setBasicGlobalPermissions(const GlobalPermissions& permissions) override;
    RoomPermissions basicPublicRoomPermissions() override;
    void setBasicPublicRoomPermissions(const RoomPermissions& permissions) override;
    RoomPermissions basicPrivateRoomPermissions() override;
    void setBasicPrivateRoomPermissions(const RoomPermissions& permissions) override;
    WebApiAccessTokens webApiAccessTokens() override;
    void setWebApiAccessTokens(const WebApiAccessTokens& tokens) override;
    ServerSslOptions serverSslOptions() override;
    void setServerSslOptions(const ServerSslOptions& options) override;
    PushNotificationOptions pushNotificationOptions() override;
    void setPushNotificationOptions(const PushNotificationOptions& options) override;
    DirectoryServerOptions directoryServerOptions() override;
    void setDirectoryServerOptions(const DirectoryServerOptions& options) override;
    SmtpServerOptions smtpServerOptions() override;
    void setSmtpServerOptions(const SmtpServerOptions& options) override;
    UserSelfRegistrationOptions userSelfRegistrationOptions() override;
    void setUserSelfRegistrationOptions(const UserSelfRegistrationOptions& options) override;
    QByteArray halvetServerId() override;
    void setHalvetServerId(const QByteArray& serverId) override;
    SelfSignedSslCertificateOptions selfSignedSslCertificateOptions() override;
    void setSelfSignedSslCertificateOptions(const SelfSignedSslCertificateOptions& options) override;

signals:
    void engineEvent(const EngineEvent& event);

private:
    // The stored property of the type; the null property when none.
    ServerProperty storedProperty(ServerPropertyType type);
    // The one write path: writes the property and emits
    // ServerPropertyChangedEngineEvent (new, old) only when it differs from
    // the stored one.
    void setProperty(const ServerProperty& property);

    Storage* m_storage;
};

} // namespace engine_impl
