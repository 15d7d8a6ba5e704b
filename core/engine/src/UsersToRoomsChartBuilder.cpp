/*
 * Gathers, for one target user, the users they can see, the rooms they are in and the memberships
 * of those rooms, and packs the ids with their last-modified times into a chart. Users come from
 * the memberships and message authors of the target's rooms, or from the whole user table for an
 * administrator; the target is then added on its own. Every read goes through the engine's
 * sub-engines, so the builder holds only the id and the engine pointer.
 */
#include "UsersToRoomsChartBuilder.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"

#include <QDebug>

#include <algorithm>

UsersToRoomsChartBuilder::UsersToRoomsChartBuilder(qint64 targetUserId, Engine* engine)
    : m_targetUserId(targetUserId)
    , m_engine(engine)
{
}

UsersToRoomsChart UsersToRoomsChartBuilder::build() const
{
    UserEngine* userEngine = m_engine->userEngine();
    UserToRoomRelationEngine* relationEngine = m_engine->userToRoomRelationEngine();

    UserSet users;
    if (!userEngine->userById(m_targetUserId).isAdmin()) {
        const QList<qint64> roomIds = relationEngine->roomIdsOfUser(m_targetUserId);
        QList<qint64> userIds;
        for (const qint64 roomId : roomIds) {
            userIds.append(relationEngine->userIdsOfRoom(roomId));
        }
        // Former members who wrote in the rooms: their messages still show.
        TextMessageEngine* textMessageEngine = m_engine->textMessageEngine();
        for (const qint64 roomId : roomIds) {
            userIds.append(textMessageEngine->userIdsByRoomId(roomId).toList());
        }
        // Memberships and authors overlap, so the ids are sorted and made unique before the
        // lookup: rooms 1 and 2 giving [4, 7] and [7, 9] ask for [4, 7, 9].
        std::sort(userIds.begin(), userIds.end());
        userIds.erase(std::unique(userIds.begin(), userIds.end()), userIds.end());
        users = userEngine->usersByUserIds(userIds);
    } else {
        users = userEngine->allUsers();
    }
    const User target = userEngine->userById(m_targetUserId);
    if (target.isNull()) {
        qCritical() << Engine::userNotFoundText(m_targetUserId);
    } else {
        // Added even when the target shares no room with anyone, so an existing target is always
        // in the chart.
        users.insertOrUpdate(target);
    }

    const RoomSet rooms = m_engine->roomEngine()->roomsOfUser(m_targetUserId);

    UsersToRoomsChart::IdToLastModified userIdToLastModified;
    for (const User& user : users) {
        userIdToLastModified.insert(user.userId(), user.lastModifiedUtcMillis());
    }
    UsersToRoomsChart::IdToLastModified roomIdToLastModified;
    for (const Room& room : rooms) {
        roomIdToLastModified.insert(room.roomId(), room.lastModifiedUtcMillis());
    }
    const UserToRoomRelationSet relations = relationEngine->relationsOfRooms(rooms.roomIds().toList());
    return UsersToRoomsChart(m_targetUserId, userIdToLastModified, roomIdToLastModified, relations);
}
