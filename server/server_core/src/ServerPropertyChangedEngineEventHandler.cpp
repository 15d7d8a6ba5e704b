#include "ServerPropertyChangedEngineEventHandler.h"

#include "BasicGlobalPermissionsChangedEvent.h"
#include "BasicPrivateRoomPermissionsChangedEvent.h"
#include "BasicPublicRoomPermissionsChangedEvent.h"
#include "DirectoryServerOptionsChangedEvent.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "PushNotificationOptionsChangedEvent.h"
#include "ServerPropertyEngine.h"
#include "ServerSslOptionsChangedEvent.h"
#include "SmtpServerOptionsChangedEvent.h"
#include "TcpConnectionSelector.h"
#include "UserEngine.h"

using namespace client_server_protocol;

ServerPropertyChangedEngineEventHandler::ServerPropertyChangedEngineEventHandler(
    HalvetServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
{
}

void ServerPropertyChangedEngineEventHandler::handle(const ServerPropertyChangedEngineEvent& event)
{
    ServerPropertyEngine* properties = m_server->engine()->serverPropertyEngine();
    const TcpConnectionSelector selector(m_server);
    switch (event.serverProperty().type().toInt()) {
    case ServerPropertyType::BasicGlobalPermissions:
        selector.tcpConnectionsOfAllUserSessions().sendToAll(
            BasicGlobalPermissionsChangedEvent(properties->basicGlobalPermissions()));
        break;
    case ServerPropertyType::BasicPublicRoomPermissions:
        selector.tcpConnectionsOfAllUserSessions().sendToAll(
            BasicPublicRoomPermissionsChangedEvent(properties->basicPublicRoomPermissions()));
        break;
    case ServerPropertyType::BasicPrivateRoomPermissions:
        selector.tcpConnectionsOfAllUserSessions().sendToAll(
            BasicPrivateRoomPermissionsChangedEvent(properties->basicPrivateRoomPermissions()));
        break;
    case ServerPropertyType::ServerSslOptions: {
        // The certificate and its key go to the administrators, who set
        // them; the key's password does not.
        const ServerSslOptions stored = properties->serverSslOptions();
        sendToAdmins(ServerSslOptionsChangedEvent(ServerSslOptions(stored.isUseCaCertificateForSsl(),
            stored.caCertificateInPem(), stored.caCertificatePrivateKey(), QString())));
        break;
    }
    case ServerPropertyType::PushNotificationOptions:
        sendToAdmins(PushNotificationOptionsChangedEvent(properties->pushNotificationOptions()));
        break;
    case ServerPropertyType::DirectoryServerOptions: {
        const DirectoryServerOptions stored = properties->directoryServerOptions();
        sendToAdmins(DirectoryServerOptionsChangedEvent(DirectoryServerOptions(
            stored.isDirectoryServerEnabled(), stored.hostPort(), stored.isSslEnabled(), stored.adminDn(),
            QString(), stored.baseDnForUserAuth(), stored.attrNameForUserAuth(), stored.isUserSyncEnabled(),
            stored.userSyncIntervalInMillis(), stored.fieldMapping())));
        break;
    }
    case ServerPropertyType::SmtpServerOptions:
        // Administrators edit the mail account in full, so its password
        // comes with it.
        sendToAdmins(SmtpServerOptionsChangedEvent(event.serverProperty().toSmtpServerOptions()));
        break;
    default:
        break;
    }
}

void ServerPropertyChangedEngineEventHandler::sendToAdmins(const NetworkMessage& message)
{
    QList<qint64> adminIds;
    for (const User& user : m_server->engine()->userEngine()->allUsers().usersByIsAdmin(true))
        adminIds.append(user.userId());
    TcpConnectionSelector(m_server).tcpConnectionsByUserIds(adminIds).sendToAll(message);
}
