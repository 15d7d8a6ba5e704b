/*
 * Answers look-up requests: user search, users and rooms by id, user pictures, presence statuses
 * and ping data. Each handle() reads the server's engine and returns a response built from it, or
 * refuses an oversized id list with a server error event and returns null instead of a response.
 * User lists pass through sanitizeUsersForRequester before they leave. Rooms, presence and ping
 * data are limited to the requester's own rooms and the users sharing them; for presence, an
 * administrator sees every user.
 */
#include "UserLookupRequestHandlers.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "PermissionWatchers.h"
#include "PingScoresResponse.h"
#include "PingTimesResponse.h"
#include "PresenceStatusManager.h"
#include "PresenceStatusesResponse.h"
#include "RoomEngine.h"
#include "RoomsByRoomIdsResponse.h"
#include "SearchUserResponse.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserPictureResponse.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"
#include "UsersByUserIdsResponse.h"
#include "ping/PingScore.h"
#include "ping/PingTimeList.h"
#include "ping/PingTimes.h"
#include "user_search/UserListSanitizer.h"
#include "user_search/UserSearch.h"

#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// The text of a refusal for too many ids.
QString tooManyIdsText(const char* requestName, qsizetype count, qsizetype bound)
{
    // For example, ("UsersByUserIdsRequest", 1200, 1000) gives "Too many ids in
    // UsersByUserIdsRequest: 1200; at most 1000 allowed".
    return QStringLiteral("Too many ids in %1: %2; at most %3 allowed")
        .arg(QLatin1String(requestName))
        .arg(count)
        .arg(bound);
}

// The sessions of the users sharing a room with the requester.
QList<UserSession*> roomMateSessions(HalvetServer* server, qint64 requesterUserId)
{
    // Sessions are found by the ids of room mates, so a room mate without a session adds nothing
    // to the ping answers.
    return server->userSessionPool()->userSessionsByUserIds(
        server->engine()->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(requesterUserId));
}

} // namespace

void sanitizeUsersForRequester(QList<User>& users, qint64 requesterUserId, Engine* engine)
{
    // Password hashes are cleared in every case, whatever the requester's permissions.
    UserListSanitizer::clearPasswordHashes(users);
    // Without the permission, personal details are cleared for everyone but the requester, so his
    // own record always keeps them.
    if (!CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(requesterUserId, engine)
             .permission()
             .isGranted())
        UserListSanitizer::clearPersonalDetailsExcept(users, { requesterUserId });
}

Response* SearchUserRequestHandler::handle()
{
    Engine* engine = server()->engine();
    // The search matches on unsanitized users; only its results, at most kMaxFoundUsers, are
    // sanitized.
    QList<User> found = UserSearch::search(
        engine->userEngine()->allUsers().users(), m_request.searchPhrase(), kMaxFoundUsers);
    sanitizeUsersForRequester(found, userId(), engine);
    return new SearchUserResponse(m_request.requestId(), found);
}

Response* UsersByUserIdsRequestHandler::handle()
{
    const QList<qint64>& ids = m_request.userIds();
    // The bound is checked before any lookup, so an oversized list costs no engine work.
    if (ids.size() > kMaxUserIds) {
        refuseWithServerErrorEvent(tooManyIdsText("UsersByUserIdsRequest", ids.size(), kMaxUserIds));
        return nullptr;
    }
    Engine* engine = server()->engine();
    QList<User> users = engine->userEngine()->usersByUserIds(ids).users();
    sanitizeUsersForRequester(users, userId(), engine);
    return new UsersByUserIdsResponse(m_request.requestId(), UserSet(users));
}

Response* RoomsByRoomIdsRequestHandler::handle()
{
    const QList<qint64>& ids = m_request.roomIds();
    if (ids.size() > kMaxRoomIds) {
        refuseWithServerErrorEvent(tooManyIdsText("RoomsByRoomIdsRequest", ids.size(), kMaxRoomIds));
        return nullptr;
    }
    Engine* engine = server()->engine();
    UserToRoomRelationEngine* relations = engine->userToRoomRelationEngine();
    // Only requested rooms the requester belongs to are kept: asking for rooms {1, 2, 3} while a
    // member of {2, 5} yields room 2 alone.
    const RoomSet rooms
        = engine->roomEngine()->roomsByRoomIds(ids).roomsByRoomIds(relations->roomIdsOfUser(userId()));
    UserToRoomRelationSet memberships;
    for (const Room& room : rooms) {
        // Every member of each returned room is included, not only the requester.
        for (const UserToRoomRelation& relation : relations->relationsOfRoom(room.roomId()))
            memberships.insertOrUpdate(relation);
    }
    return new RoomsByRoomIdsResponse(m_request.requestId(), rooms, memberships);
}

Response* UserPictureRequestHandler::handle()
{
    UserPictureEngine* pictures = server()->engine()->userPictureEngine();
    const qint64 targetId = m_request.userId();
    const qint64 lastModified = pictures->userPictureLastModified(targetId);
    // A last-modified time of -1 means no picture is stored.
    if (lastModified == -1)
        return new UserPictureResponse(
            m_request.requestId(), UserPictureResponse::StatusNotFound, targetId, {});
    // A client whose copy has the same time, e.g. 1000 against a stored 1000, gets
    // StatusNotModified with no picture bytes.
    if (lastModified == m_request.userPictureLastModifiedUtcMillis())
        return new UserPictureResponse(
            m_request.requestId(), UserPictureResponse::StatusNotModified, targetId, {});
    return new UserPictureResponse(m_request.requestId(), UserPictureResponse::CreatedOrUpdated, targetId,
        pictures->userPicture(targetId));
}

Response* SetUserPictureRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint64 targetId = m_request.userId();
    // An unknown user is refused in the response's error.
    if (engine->userEngine()->userById(targetId).isNull()) {
        return new SetUserPictureResponse(
            m_request.requestId(), ResponseError(Engine::userNotFoundText(targetId)));
    }
    // Empty picture data removes the stored picture rather than storing an empty one.
    if (m_request.userPictureData().isEmpty())
        engine->userPictureEngine()->deleteUserPicture(targetId);
    else
        engine->userPictureEngine()->setUserPicture(
            targetId, m_request.userPictureData(), m_request.userPictureProperties());
    return new SetUserPictureResponse(m_request.requestId(), ResponseError());
}

Response* PresenceStatusesRequestHandler::handle()
{
    const QList<qint64>& requestedIds = m_request.userIds();
    if (requestedIds.size() > kMaxUserIds) {
        refuseWithServerErrorEvent(
            tooManyIdsText("PresenceStatusesRequest", requestedIds.size(), kMaxUserIds));
        return nullptr;
    }
    Engine* engine = server()->engine();
    const User requester = engine->userEngine()->userById(userId());
    // A requester with no user record is logged and gets an empty status map.
    if (requester.isNull()) {
        qCritical().noquote() << Engine::userNotFoundText(userId());
        return new PresenceStatusesResponse(m_request.requestId(), {});
    }
    FlatSet<qint64> visible = requester.isAdmin()
        ? engine->userEngine()->allUsers().userIds()
        : FlatSet<qint64>(engine->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(userId()));
    // The requester always sees his own status, even without any room mates.
    visible.insert(userId());

    QList<qint64> ids;
    // An empty id list asks for every visible user.
    if (requestedIds.isEmpty()) {
        ids = visible.toList();
    } else {
        // The merge needs both sides ascending: the wire form arrives so, a
        // request built in the process may not. Ids of nobody visible fall
        // out of the merge.
        const FlatSet<qint64> requested(requestedIds);
        auto v = visible.begin();
        auto r = requested.begin();
        // For example, visible {1, 3, 5} and requested {3, 4, 5} give ids {3, 5}: 1 and 4 are
        // skipped as the lower side advances.
        while (v != visible.end() && r != requested.end()) {
            if (*v < *r) {
                ++v;
            } else if (*r < *v) {
                ++r;
            } else {
                ids.append(*v);
                ++v;
                ++r;
            }
        }
    }
    PresenceStatusManager* presence = server()->presenceStatusManager();
    QMap<qint64, PresenceStatus> statuses;
    for (const qint64 id : ids)
        statuses.insert(id, presence->finalPresenceStatus(id));
    return new PresenceStatusesResponse(m_request.requestId(), statuses);
}

Response* PingTimesRequestHandler::handle()
{
    PingTimes pingTimes;
    for (UserSession* session : roomMateSessions(server(), userId())) {
        pingTimes.insert(session->userId(),
            PingTimeList::lastRoundTripTimes(session->roundTripTimes(), m_request.maxPingTimesCount()));
    }
    return new PingTimesResponse(m_request.requestId(), pingTimes);
}

Response* PingScoresRequestHandler::handle()
{
    TcpConnectionPool* connections = server()->tcpConnectionPool();
    QMultiMap<qint64, PingScore> scores;
    for (UserSession* session : roomMateSessions(server(), userId())) {
        // Sessions with no TCP connection give no score; ping times have no such filter.
        if (connections->tcpConnectionsByUserSessionId(session->userSessionId()).isEmpty())
            continue;
        // A multimap, so a user with several connected sessions gets one score per session.
        scores.insert(session->userId(), PingScore::fromRoundTripTimes(session->roundTripTimes()));
    }
    return new PingScoresResponse(m_request.requestId(), scores);
}

} // namespace network_message_processor_impl
