#include "EngineEventHandler.h"

#include "AttachmentCreatedEvent.h"
#include "AttachmentDeletedEvent.h"
#include "AttachmentUpdatedEvent.h"
#include "DataSyncRequiredEventSender.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "PushNotificationSender.h"
#include "RoomEngine.h"
#include "ServerPropertyChangedEngineEventHandler.h"
#include "ServerPropertyEngine.h"
#include "TcpConnectionSelector.h"
#include "TextMessageCreatedEvent.h"
#include "TextMessageDeletedEvent.h"
#include "TextMessageEngine.h"
#include "TextMessageUpdatedEvent.h"
#include "UserEngine.h"
#include "UserPictureChangedEvent.h"
#include "UserPictureEngine.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"

#include <QDebug>

using namespace client_server_protocol;

namespace {

// Connection by connection, also to connections still in their handshake;
// one shared copy and frame for all of them.
void sendToEach(const TcpConnectionList& connections, const NetworkMessage& message)
{
    connections.sendToEach(message);
}

} // namespace

EngineEventHandler::EngineEventHandler(HalvetServer* server)
    : QObject(server)
    , m_server(server)
    , m_dataSyncRequiredEventSender(new DataSyncRequiredEventSender(server, this))
    , m_serverPropertyChangedEngineEventHandler(new ServerPropertyChangedEngineEventHandler(server, this))
{
    connect(server->engine(), &Engine::engineEvent, this, &EngineEventHandler::onEngineEvent);
}

EngineEventHandler::~EngineEventHandler() = default;

void EngineEventHandler::onEngineEvent(const EngineEvent& event)
{
    Engine* engine = m_server->engine();
    const TcpConnectionSelector selector(m_server);
    switch (event.type()) {
    case EngineEvent::UserCreated:
        handle(static_cast<const UserCreatedEngineEvent&>(event));
        break;
    case EngineEvent::UserUpdated:
        handle(static_cast<const UserUpdatedEngineEvent&>(event));
        break;
    case EngineEvent::UserDeleted:
        handle(static_cast<const UserDeletedEngineEvent&>(event));
        break;
    case EngineEvent::UserPictureCreated:
        // Nothing emits this type; the classes of the other two carry the
        // user id the same way.
        break;
    case EngineEvent::UserPictureChanged:
        handleUserPictureEvent(static_cast<const UserPictureChangedEngineEvent&>(event).userId());
        break;
    case EngineEvent::UserPictureDeleted:
        handleUserPictureEvent(static_cast<const UserPictureDeletedEngineEvent&>(event).userId());
        break;
    case EngineEvent::RoomCreated:
        m_dataSyncRequiredEventSender->enqueue(
            engine->userEngine()->userIdsOfRoom(static_cast<const RoomCreatedEngineEvent&>(event).roomId()));
        break;
    case EngineEvent::RoomUpdated:
        m_dataSyncRequiredEventSender->enqueue(
            engine->userEngine()->userIdsOfRoom(static_cast<const RoomUpdatedEngineEvent&>(event).roomId()));
        break;
    case EngineEvent::RoomDeleted:
        m_dataSyncRequiredEventSender->enqueue(
            static_cast<const RoomDeletedEngineEvent&>(event).usersToNotify());
        break;
    case EngineEvent::ChatHistoryCleared:
        m_dataSyncRequiredEventSender->enqueue(
            static_cast<const ChatHistoryClearedEngineEvent&>(event).usersToNotify());
        break;
    case EngineEvent::UserToRoomRelationCreated:
        m_dataSyncRequiredEventSender->enqueue(
            engine->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(
                static_cast<const UserToRoomRelationCreatedEngineEvent&>(event).userId()));
        break;
    case EngineEvent::UserToRoomRelationUpdated:
        m_dataSyncRequiredEventSender->enqueue(
            engine->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(
                static_cast<const UserToRoomRelationUpdatedEngineEvent&>(event).userId()));
        break;
    case EngineEvent::UserToRoomRelationDeleted:
        m_dataSyncRequiredEventSender->enqueue(
            static_cast<const UserToRoomRelationDeletedEngineEvent&>(event).usersToNotify());
        break;
    case EngineEvent::TextMessagesCreated:
        for (const TextMessage& textMessage :
            static_cast<const TextMessagesCreatedEngineEvent&>(event).textMessages().textMessages())
            handle(textMessage);
        break;
    case EngineEvent::TextMessagesUpdated:
        for (const TextMessage& textMessage :
            static_cast<const TextMessagesUpdatedEngineEvent&>(event).textMessages().textMessages())
            sendToEach(
                selector.tcpConnectionsByRoomId(textMessage.roomId()), TextMessageUpdatedEvent(textMessage));
        break;
    case EngineEvent::TextMessageDeleted: {
        const TextMessage& deleted
            = static_cast<const TextMessageDeletedEngineEvent&>(event).deletedTextMessage();
        selector.tcpConnectionsByRoomId(deleted.roomId())
            .sendToAll(TextMessageDeletedEvent(deleted.textMessageId()));
        break;
    }
    case EngineEvent::AttachmentCreated: {
        const Attachment& attachment = static_cast<const AttachmentCreatedEngineEvent&>(event).attachment();
        sendToEach(selector.tcpConnectionsByRoomId(attachment.roomId()), AttachmentCreatedEvent(attachment));
        break;
    }
    case EngineEvent::AttachmentUpdated:
        handle(static_cast<const AttachmentUpdatedEngineEvent&>(event));
        break;
    case EngineEvent::AttachmentDeleted:
        handle(static_cast<const AttachmentDeletedEngineEvent&>(event));
        break;
    case EngineEvent::ServerPropertyChanged:
        m_serverPropertyChangedEngineEventHandler->handle(
            static_cast<const ServerPropertyChangedEngineEvent&>(event));
        break;
    default:
        // Upload and download tasks, local data items and read marks concern
        // no client; unknown types are ignored.
        break;
    }
}

void EngineEventHandler::handle(const UserCreatedEngineEvent& event)
{
    Engine* engine = m_server->engine();
    const qint64 userId = event.userId();
    m_dataSyncRequiredEventSender->enqueue(engine->userEngine()->userIdsToNotifyAboutUser(userId));
    // Each membership raises its own event, which comes back here.
    for (const Room& room : engine->roomEngine()->allRooms()) {
        if (room.properties().autoAddNewUsersToThisRoom())
            engine->userToRoomRelationEngine()->createUserToRoomRelation(
                UserToRoomRelation(userId, room.roomId(), UserToRoomRelationProperties()));
    }
}

void EngineEventHandler::handle(const UserUpdatedEngineEvent& event)
{
    const User& user = event.user();
    const User& oldUser = event.oldUser();
    // A new name or password, or an account no longer active, invalidates
    // the sign-in; other changes leave the sessions alone.
    if (user.userName() != oldUser.userName() || user.passwordHash() != oldUser.passwordHash()
        || user.status() != UserStatus::Active)
        m_server->userSessionPool()->deleteUserSessionsByUserId(user.userId(), SessionEndDelayMillis);
    m_dataSyncRequiredEventSender->enqueue(
        m_server->engine()->userEngine()->userIdsToNotifyAboutUser(user.userId()));
}

void EngineEventHandler::handle(const UserDeletedEngineEvent& event)
{
    // A deleted account signs in no more than a suspended one: its sessions
    // must not keep acting for a user who no longer exists.
    m_server->userSessionPool()->deleteUserSessionsByUserId(event.userId(), SessionEndDelayMillis);
    m_dataSyncRequiredEventSender->enqueue(event.usersToNotify());
}

void EngineEventHandler::handleUserPictureEvent(qint64 userId)
{
    UserPicture picture = m_server->engine()->userPictureEngine()->userPicture(userId);
    // Not null, so clients learn that the picture is now empty.
    if (picture.isNull())
        picture = UserPicture(userId, QByteArray(), UserPictureProperties(), 0, 0);
    TcpConnectionSelector(m_server).tcpConnectionsOfAdminsAndUsersSharingRoomsWithUser(userId).sendToAll(
        UserPictureChangedEvent(picture));
}

void EngineEventHandler::handle(const TextMessage& createdTextMessage)
{
    Engine* engine = m_server->engine();
    sendToEach(TcpConnectionSelector(m_server).tcpConnectionsByRoomId(createdTextMessage.roomId()),
        TextMessageCreatedEvent(createdTextMessage));

    PushNotificationSender* pushSender = m_server->pushNotificationSender();
    if (!pushSender
        || !engine->serverPropertyEngine()->pushNotificationOptions().isPushNotificationsEnabled())
        return;
    // Mobile sessions with a device token outlive their connection; they
    // are among these.
    for (UserSession* session :
        m_server->userSessionPool()->userSessionsByRoomIds({ createdTextMessage.roomId() })) {
        if (!isEligibleForTextMessagePushNotification(session, createdTextMessage))
            continue;
        pushSender->enqueueTextMessagePushNotification(
            TextMessagePushNotification::build(session->clientType(), engine, session->clientDeviceToken(),
                createdTextMessage, session->userId(), session->isClientSignedByProductionCertificate(),
                session->pushNotificationEncryptionKey()));
    }
}

bool EngineEventHandler::isEligibleForTextMessagePushNotification(
    const UserSession* session, const TextMessage& textMessage) const
{
    if (session->clientDeviceToken().isEmpty())
        return false;
    if (session->userId() == textMessage.userId())
        return false;
    const UserToRoomRelation relation = m_server->engine()->userToRoomRelationEngine()->userToRoomRelation(
        session->userId(), textMessage.roomId());
    if (relation.isNull()) {
        qCritical().noquote() << Engine::userToRoomRelationNotFoundText(
            session->userId(), textMessage.roomId());
        return false;
    }
    return !relation.properties().isNotificationsMuted();
}

void EngineEventHandler::handle(const AttachmentUpdatedEngineEvent& event)
{
    const Attachment& attachment = event.attachment();
    if (m_server->engine()
            ->textMessageEngine()
            ->textMessageByTextMessageId(attachment.textMessageId())
            .isNull()) {
        qCritical() << "TextMessage not found by textMessageId=" << attachment.textMessageId();
        return;
    }
    sendToEach(TcpConnectionSelector(m_server).tcpConnectionsByRoomId(attachment.roomId()),
        AttachmentUpdatedEvent(attachment));
}

void EngineEventHandler::handle(const AttachmentDeletedEngineEvent& event)
{
    const TextMessage textMessage
        = m_server->engine()->textMessageEngine()->textMessageByTextMessageId(event.textMessageId());
    if (textMessage.isNull()) {
        qCritical() << "TextMessage not found by textMessageId=" << event.textMessageId();
        return;
    }
    TcpConnectionSelector(m_server)
        .tcpConnectionsByRoomId(textMessage.roomId())
        .sendToAll(AttachmentDeletedEvent(event.attachmentId()));
}
