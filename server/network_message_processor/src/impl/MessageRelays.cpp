#include "MessageRelays.h"

#include "AttachmentChecksumCalculationProgressBroadcast.h"
#include "AttachmentEngine.h"
#include "CameraSnapshotBroadcast.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "NotifyScreenSharingFinishedCommand.h"
#include "RemoteControlAccessKeeper.h"
#include "RemoteUserInputEvent.h"
#include "ScreenSharingFinishedEvent.h"
#include "ServerErrorEvent.h"
#include "SvcVideoFrameEventConfirmationCommand.h"
#include "SvcVideoQualityManager.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionSelector.h"
#include "TypingStateBroadcast.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"

#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

void AttachmentChecksumCalculationProgressBroadcastHandler::handle(
    const NetworkMessage& message, HalvetServer* server, UserSession*, TcpConnection*)
{
    const auto& broadcast = static_cast<const AttachmentChecksumCalculationProgressBroadcast&>(message);
    const Attachment attachment
        = server->engine()->attachmentEngine()->attachmentByAttachmentId(broadcast.attachmentId());
    if (attachment.isNull()) {
        qCritical().noquote() << "Attachment not fount by attachmentId="
                + QString::number(broadcast.attachmentId());
        return;
    }
    TcpConnectionSelector(server).tcpConnectionsByRoomId(attachment.roomId()).sendToAll(broadcast);
}

void CameraSnapshotBroadcastHandler::handle(
    const NetworkMessage& message, HalvetServer* server, UserSession* session, TcpConnection* connection)
{
    const auto& broadcast = static_cast<const CameraSnapshotBroadcast&>(message);
    if (broadcast.userId() != session->userId()) {
        connection->sendToClient(ServerErrorEvent(QStringLiteral("session->userId() != broadcast.userId()")));
        return;
    }
    const QList<qint64> userIds
        = server->engine()->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(broadcast.userId());
    TcpConnectionSelector(server).tcpConnectionsByUserIds(userIds).sendToAll(broadcast);
}

void TypingStateBroadcastHandler::handle(
    const NetworkMessage& message, HalvetServer* server, UserSession* session, TcpConnection*)
{
    const auto& broadcast = static_cast<const TypingStateBroadcast&>(message);
    TcpConnectionList connections = TcpConnectionSelector(server).tcpConnectionsByRoomId(broadcast.roomId());
    connections.removeAllByUserSessionId(session->userSessionId());
    connections.sendToAll(broadcast);
}

void NotifyScreenSharingFinishedCommandHandler::handle(
    const NetworkMessage& message, HalvetServer* server, UserSession* session, TcpConnection*)
{
    const auto& command = static_cast<const NotifyScreenSharingFinishedCommand&>(message);
    session->remoteControlAccessKeeper()->disableRemoteControl(command.roomId());
    TcpConnectionList connections = TcpConnectionSelector(server).tcpConnectionsByRoomId(command.roomId());
    if (!session->userSessionSettings().isScreenSharingEchoEnabled())
        connections.removeAllByUserSessionId(session->userSessionId());
    connections.sendToAll(ScreenSharingFinishedEvent(command.roomId(), session->userId()));
}

void SvcVideoFrameEventConfirmationCommandHandler::handle(
    const NetworkMessage& message, HalvetServer*, UserSession* session, TcpConnection*)
{
    session->svcVideoQualityManager()->onSvcVideoFrameEventConfirmation(
        static_cast<const SvcVideoFrameEventConfirmationCommand&>(message));
}

void RemoteUserInputEventHandler::handle(
    const NetworkMessage& message, HalvetServer* server, UserSession* session, TcpConnection* connection)
{
    const auto& event = static_cast<const RemoteUserInputEvent&>(message);
    // The grant names the master: input claiming to come from him must come
    // from him, or anyone in the room could drive the shared screen.
    if (event.masterUserId() != session->userId()) {
        connection->sendToClient(
            ServerErrorEvent(QStringLiteral("session->userId() != event.masterUserId()")));
        return;
    }
    TcpConnectionList receivers;
    const QList<UserSession*> slaveSessions
        = server->userSessionPool()->userSessionsByUserId(event.slaveUserId());
    for (UserSession* slaveSession : slaveSessions) {
        if (slaveSession->remoteControlAccessKeeper()->isRemoteControlEnabled(
                event.masterUserId(), event.roomId()))
            receivers.append(
                server->tcpConnectionPool()->tcpConnectionsByUserSessionId(slaveSession->userSessionId()));
    }
    receivers.sendToAll(event);
}

bool relayNetworkMessage(
    const NetworkMessage& message, HalvetServer* server, UserSession* session, TcpConnection* connection)
{
    switch (message.type().value()) {
    case NetworkMessageType::AttachmentChecksumCalculationProgressBroadcast:
        AttachmentChecksumCalculationProgressBroadcastHandler::handle(message, server, session, connection);
        return true;
    case NetworkMessageType::CameraSnapshotBroadcast:
        CameraSnapshotBroadcastHandler::handle(message, server, session, connection);
        return true;
    case NetworkMessageType::TypingStateBroadcast:
        TypingStateBroadcastHandler::handle(message, server, session, connection);
        return true;
    case NetworkMessageType::NotifyScreenSharingFinishedCommand:
        NotifyScreenSharingFinishedCommandHandler::handle(message, server, session, connection);
        return true;
    case NetworkMessageType::SvcVideoFrameEventConfirmationCommand:
        SvcVideoFrameEventConfirmationCommandHandler::handle(message, server, session, connection);
        return true;
    case NetworkMessageType::RemoteUserInputEvent:
        RemoteUserInputEventHandler::handle(message, server, session, connection);
        return true;
    default:
        return false;
    }
}

} // namespace network_message_processor_impl
