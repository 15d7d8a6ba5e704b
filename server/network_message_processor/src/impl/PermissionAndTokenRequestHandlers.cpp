#include "PermissionAndTokenRequestHandlers.h"

#include "BasicGlobalPermissionsResponse.h"
#include "BasicPrivateRoomPermissionsResponse.h"
#include "BasicPublicRoomPermissionsResponse.h"
#include "Engine.h"
#include "ForceUserToChangeItsPasswordResponse.h"
#include "HalvetServer.h"
#include "PasswordHasher.h"
#include "RenewWebApiAccessTokenResponse.h"
#include "RoomEngine.h"
#include "ServerErrorEvent.h"
#include "ServerPropertyEngine.h"
#include "TcpConnection.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "prime/RandomUtil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

qint64 nowUtcMillis()
{
    return QDateTime::currentMSecsSinceEpoch();
}

ServerPropertyEngine* propertiesOf(HalvetServer* server)
{
    return server->engine()->serverPropertyEngine();
}

// The user with other properties and now as the last change; name,
// password hash, status, admin flag and creation time stay.
User withProperties(const User& user, const UserProperties& properties)
{
    return User(user.userId(), user.userName(), user.passwordHash(), user.status(), user.isAdmin(),
        properties, user.createdUtcMillis(), nowUtcMillis());
}

} // namespace

Response* BasicGlobalPermissionsRequestHandler::handle()
{
    return new BasicGlobalPermissionsResponse(
        m_request.requestId(), propertiesOf(server())->basicGlobalPermissions());
}

Response* SetBasicGlobalPermissionsRequestHandler::handle()
{
    propertiesOf(server())->setBasicGlobalPermissions(m_request.basicGlobalPermissions());
    return new SetBasicGlobalPermissionsResponse(m_request.requestId(), ResponseError());
}

Response* BasicPublicRoomPermissionsRequestHandler::handle()
{
    return new BasicPublicRoomPermissionsResponse(
        m_request.requestId(), propertiesOf(server())->basicPublicRoomPermissions());
}

Response* SetBasicPublicRoomPermissionsRequestHandler::handle()
{
    propertiesOf(server())->setBasicPublicRoomPermissions(m_request.basicPublicRoomPermissions());
    return new SetBasicPublicRoomPermissionsResponse(m_request.requestId(), ResponseError());
}

Response* BasicPrivateRoomPermissionsRequestHandler::handle()
{
    return new BasicPrivateRoomPermissionsResponse(
        m_request.requestId(), propertiesOf(server())->basicPrivateRoomPermissions());
}

Response* SetBasicPrivateRoomPermissionsRequestHandler::handle()
{
    propertiesOf(server())->setBasicPrivateRoomPermissions(m_request.basicPrivateRoomPermissions());
    return new SetBasicPrivateRoomPermissionsResponse(m_request.requestId(), ResponseError());
}

Response* SetPersonalGlobalPermissionsRequestHandler::handle()
{
    UserEngine* users = server()->engine()->userEngine();
    const User user = users->userById(m_request.userId());
    if (user.isNull()) {
        return new SetPersonalGlobalPermissionsResponse(
            m_request.requestId(), ResponseError(Engine::userNotFoundText(m_request.userId())));
    }
    UserProperties properties = user.properties();
    properties.setPersonalGlobalPermissions(m_request.personalGlobalPermissions());
    users->updateUser(withProperties(user, properties));
    return new SetPersonalGlobalPermissionsResponse(m_request.requestId(), ResponseError());
}

Response* SetSpecificRoomPermissionsRequestHandler::handle()
{
    RoomEngine* rooms = server()->engine()->roomEngine();
    const Room room = rooms->roomById(m_request.roomId());
    if (room.isNull()) {
        return new SetSpecificRoomPermissionsResponse(
            m_request.requestId(), ResponseError(Engine::roomNotFoundText(m_request.roomId())));
    }
    RoomProperties properties = room.properties();
    properties.setSpecificRoomPermissions(m_request.specificRoomPermissions());
    rooms->updateRoom(Room(room.roomId(), room.roomType(), room.roomName(), properties,
        room.createdUtcMillis(), nowUtcMillis()));
    return new SetSpecificRoomPermissionsResponse(m_request.requestId(), ResponseError());
}

Response* SetPersonalRoomPermissionsRequestHandler::handle()
{
    UserToRoomRelationEngine* relations = server()->engine()->userToRoomRelationEngine();
    const UserToRoomRelation relation = relations->userToRoomRelation(m_request.userId(), m_request.roomId());
    if (relation.isNull()) {
        return new SetPersonalRoomPermissionsResponse(m_request.requestId(),
            ResponseError(Engine::userToRoomRelationNotFoundText(m_request.userId(), m_request.roomId())));
    }
    UserToRoomRelationProperties properties = relation.properties();
    properties.setPersonalRoomPermissions(m_request.personalRoomPermissions());
    relations->updateUserToRoomRelation(
        UserToRoomRelation(m_request.userId(), m_request.roomId(), properties));
    return new SetPersonalRoomPermissionsResponse(m_request.requestId(), ResponseError());
}

void ForceUserToChangeItsPasswordRequestHandler::start()
{
    Engine* engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    if (engine->serverPropertyEngine()->directoryServerOptions().isDirectoryServerEnabled())
        return refuse(QStringLiteral("User password reset is not available when using Directory Server"));
    if (engine->userEngine()->userById(targetUserId).isNull())
        return refuse(Engine::userNotFoundText(targetUserId));

    const QString temporaryPassword = QString::fromLatin1(RandomUtil::generateRandomBytes(16).toHex());
    if (!server()->passwordHasher()->make(temporaryPassword, PasswordHasher::Priority::Background, this,
            [this, temporaryPassword](
                const QString& passwordHash) { store(temporaryPassword, passwordHash); }))
        refuse(PasswordHasher::busyText());
}

void ForceUserToChangeItsPasswordRequestHandler::store(
    const QString& temporaryPassword, const QString& passwordHash)
{
    Engine* engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    // As the user is now: he may have changed, or gone, while the password
    // was hashed.
    const User user = engine->userEngine()->userById(targetUserId);
    if (user.isNull())
        return refuse(Engine::userNotFoundText(targetUserId));
    UserProperties properties = user.properties();
    properties.setIsUserForcedToChangeItsPassword(true);
    engine->userEngine()->updateUser(User(user.userId(), user.userName(), passwordHash, user.status(),
        user.isAdmin(), properties, user.createdUtcMillis(), nowUtcMillis()));
    finalize(new ForceUserToChangeItsPasswordResponse(
        m_request.requestId(), ResponseError(), targetUserId, temporaryPassword));
}

void ForceUserToChangeItsPasswordRequestHandler::refuse(const QString& text)
{
    finalize(new ForceUserToChangeItsPasswordResponse(
        m_request.requestId(), ResponseError(text), m_request.userId(), QString()));
}

Response* RenewWebApiAccessTokenRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint64 targetUserId = m_request.targetUserId();
    if (engine->userEngine()->userById(targetUserId).isNull()) {
        const QString text = Engine::userNotFoundText(targetUserId);
        qCritical().noquote() << text;
        if (TcpConnection* connection = tcpConnection())
            connection->sendToClient(ServerErrorEvent(text));
        return new RenewWebApiAccessTokenResponse(m_request.requestId(), QByteArray());
    }
    ServerPropertyEngine* properties = engine->serverPropertyEngine();
    WebApiAccessTokens tokens = properties->webApiAccessTokens();
    const QByteArray token = RandomUtil::generateRandomBytes(16);
    // No expiry is recorded: the token lasts until the user's next one.
    tokens.insert(
        WebApiAccessToken(targetUserId, -1, QCryptographicHash::hash(token, QCryptographicHash::Sha1)));
    properties->setWebApiAccessTokens(tokens);
    return new RenewWebApiAccessTokenResponse(m_request.requestId(), token);
}

} // namespace network_message_processor_impl
