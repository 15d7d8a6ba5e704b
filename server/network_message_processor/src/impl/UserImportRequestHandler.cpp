#include "UserImportRequestHandler.h"

#include "DataSyncRequiredEvent.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "HalvetUserNameInputValidator.h"
#include "ImportUsersResponse.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TcpConnectionSelector.h"
#include "UdpDatagramProcessorHandler.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"
#include "prime/RandomUtil.h"

#include <QDateTime>
#include <QDebug>
#include <QSignalBlocker>

#include <algorithm>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Joins the user to the room unless he is in it already; whether he is a
// member afterwards.
bool join(Engine* engine, qint64 userId, qint64 roomId, bool isModerator)
{
    UserToRoomRelationEngine* relations = engine->userToRoomRelationEngine();
    if (relations->userToRoomRelation(userId, roomId).isNull()) {
        UserToRoomRelationProperties properties;
        properties.setIsModerator(isModerator);
        relations->createUserToRoomRelation(UserToRoomRelation(userId, roomId, properties));
    }
    return !relations->userToRoomRelation(userId, roomId).isNull();
}

// Creates one user with his rooms; the id of the user, or -1 when he was
// not created.
qint64 importOne(const UserToImport& userToImport, Engine* engine,
    const HalvetUserNameInputValidator& validator, ImportUsersRequestHandler::Outcome* outcome)
{
    const QString name = userToImport.userName().trimmed();
    if (name.isEmpty()) {
        qCritical() << "The userName required";
        return -1;
    }
    const InputValidationResult check = validator.validate(name);
    if (!check.isValid()) {
        const QString normalized = UserEngine::normalizedUserName(name);
        if (!engine->userEngine()->userByNormalizedUserName(normalized).isNull())
            qCritical() << "The user" << normalized << "already exists. Ignored.";
        else
            qCritical() << "The user name" << name << "is refused:" << check.errorText();
        return -1;
    }
    const QString userName = check.text();

    QString password = userToImport.password();
    if (password.isEmpty()) {
        // Known to nobody: the account waits for a password reset.
        password = QString::fromLatin1(RandomUtil::generateRandomBytes(16).toHex());
    }
    UserEngine* users = engine->userEngine();
    const qint64 userId = users->nextUserId();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    users->createUser(User(userId, userName, User::calculatePasswordHash(password), userToImport.status(),
        userToImport.isAdmin(), userToImport.properties(), now, now));
    if (users->userById(userId).isNull()) {
        qCritical() << "The user" << userName << "was not created. Ignored.";
        return -1;
    }
    outcome->createdUserIds.append(userId);

    // A room of both lists is joined as moderator only, whatever the order
    // of either list.
    const QSet<qint64> moderatedRoomIds(
        userToImport.moderatorRoomIds().cbegin(), userToImport.moderatorRoomIds().cend());
    RoomEngine* rooms = engine->roomEngine();
    for (const qint64 roomId : userToImport.moderatorRoomIds()) {
        const Room room = rooms->roomById(roomId);
        if (room.isNull()) {
            qCritical() << "No such Room:" << roomId;
        } else if (room.roomType() != RoomType::Public) {
            qCritical() << "Public room expected";
        } else if (join(engine, userId, roomId, true)) {
            outcome->joinedRoomIds.insert(roomId);
        }
    }
    for (const qint64 roomId : userToImport.memberRoomIds()) {
        if (moderatedRoomIds.contains(roomId))
            continue;
        if (rooms->roomById(roomId).isNull()) {
            qCritical() << "No such Room:" << roomId;
        } else if (join(engine, userId, roomId, false)) {
            outcome->joinedRoomIds.insert(roomId);
        }
    }
    return userId;
}

} // namespace

ImportUsersRequestHandler::Outcome ImportUsersRequestHandler::doImport(
    const QList<UserToImport>& usersToImport, Engine* engine)
{
    const QSignalBlocker blocker(engine);
    const HalvetUserNameInputValidator validator(engine);
    Outcome outcome;
    for (const UserToImport& userToImport : usersToImport)
        importOne(userToImport, engine, validator, &outcome);
    return outcome;
}

Response* ImportUsersRequestHandler::handle()
{
    HalvetServer* halvetServer = server();
    Engine* engine = halvetServer->engine();
    // Users created by the import have no session yet, so the sessions'
    // users are the existing users worth telling; the whole user list would
    // cost time growing with it on every import.
    QList<qint64> sessionUserIds;
    for (const UserSession* session : halvetServer->userSessionPool()->userSessions())
        sessionUserIds.append(session->userId());
    std::sort(sessionUserIds.begin(), sessionUserIds.end());
    sessionUserIds.erase(std::unique(sessionUserIds.begin(), sessionUserIds.end()), sessionUserIds.end());

    const Outcome outcome = doImport(m_request.usersToImport(), engine);
    qInfo().noquote() << QStringLiteral("Users imported: %1 of %2")
                             .arg(outcome.createdUserIds.size())
                             .arg(m_request.usersToImport().size());

    // What the blocked signals did not tell: the relay's room map, and the
    // kept display names of the rooms that got members.
    if (!outcome.joinedRoomIds.isEmpty()) {
        if (UdpDatagramProcessorHandler* udp = halvetServer->udpDatagramProcessorHandler())
            udp->sendUserToRoomRelations();
        RoomsDisplayNamesWatcher* displayNames = RoomsDisplayNamesWatcher::instance(engine);
        for (const qint64 roomId : outcome.joinedRoomIds)
            displayNames->refreshRoomDisplayNames(roomId);
    }

    TcpConnectionSelector(halvetServer)
        .tcpConnectionsByUserIds(sessionUserIds)
        .sendToAll(DataSyncRequiredEvent(false));
    return new ImportUsersResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
