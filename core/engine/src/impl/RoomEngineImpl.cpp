/*
 * Implements the room engine over storage's data-access objects and hides every room that
 * BackgroundDeleter reports as hidden, so a room being deleted reads as absent. Writes check their
 * arguments first, then write rows, then emit one engineEvent. Deletion and history clearing hand
 * the bulk row removal to BackgroundDeleter. The clear's announcement comes back through the
 * deleter's chatHistoryCleared signal to onChatHistoryCleared, which emits the event.
 */
#include "impl/RoomEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentUploadTaskEngine.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "RoomDao.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationEngine.h"
#include "impl/BackgroundDeleter.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace engine_impl {

RoomEngineImpl::RoomEngineImpl(Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter)
    : RoomEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_backgroundDeleter(backgroundDeleter)
{
    // Connected once here, so every clear this engine starts reaches onChatHistoryCleared when the
    // deleter reports its last message gone.
    connect(m_backgroundDeleter, &BackgroundDeleter::chatHistoryCleared, this,
        &RoomEngineImpl::onChatHistoryCleared);
}

RoomSet RoomEngineImpl::withoutHiddenRooms(RoomSet rooms) const
{
    // Removes from the copy taken by value; the caller's set is not changed.
    for (const qint64 roomId : rooms.roomIds()) {
        if (m_backgroundDeleter->isRoomHidden(roomId)) {
            rooms.remove(roomId);
        }
    }
    return rooms;
}

qint64 RoomEngineImpl::nextRoomId()
{
    return m_storage->roomDao()->nextRoomId();
}

void RoomEngineImpl::createRoom(const Room& room, const UserToRoomRelationSet& userToRoomRelations)
{
    // A null room, an empty relation set or an already used id each log and return before anything
    // is written or emitted.
    if (room.isNull()) {
        qCritical() << "Wrong room argument:" << room.toString();
        return;
    }
    if (userToRoomRelations.isEmpty()) {
        qCritical() << "Wrong userToRoomRelations argument: is empty";
        return;
    }
    RoomDao* roomDao = m_storage->roomDao();
    // Reads the DAO directly rather than roomById, so the row of a hidden room that is still being
    // deleted keeps its id taken.
    if (!roomDao->selectRoomByRoomId(room.roomId()).isNull()) {
        qCritical() << "Room already exists with roomId=" << room.roomId();
        return;
    }
    // Every member is checked before the first write, so a bad relation
    // leaves no room behind.
    UserDao* userDao = m_storage->userDao();
    for (const UserToRoomRelation& relation : userToRoomRelations) {
        if (userDao->selectUserByUserId(relation.userId()).isNull()) {
            qCritical() << "Wrong UserToRoomRelation: user not found by userId:" << relation.userId();
            return;
        }
        if (relation.roomId() != room.roomId()) {
            qCritical() << "Wrong UserToRoomRelation: userToRoomRelation.roomId() != room.roomId()";
            return;
        }
    }
    // The id was just found unused, so this call inserts.
    roomDao->insertOrReplaceRoom(room);
    UserToRoomRelationDao* relationDao = m_storage->userToRoomRelationDao();
    for (const UserToRoomRelation& relation : userToRoomRelations) {
        relationDao->insertOrReplaceUserToRoomRelation(relation);
    }
    // One event, sent only after the room and all of its relations are written.
    emit engineEvent(RoomCreatedEngineEvent(room.roomId()));
}

void RoomEngineImpl::createPrivateRoom(qint64 requesterUserId, qint64 otherUserId)
{
    // Only the other user is looked up here; createRoom checks every member's user, the requester
    // included.
    if (m_storage->userDao()->selectUserByUserId(otherUserId).isNull()) {
        qCritical() << QStringLiteral("User not found by user-id=") + QString::number(otherUserId);
        return;
    }
    // privateRoomOfUsers skips hidden rooms, so a private room being deleted does not block a new
    // one.
    if (!privateRoomOfUsers(requesterUserId, otherUserId).isNull()) {
        qCritical() << "Private room already exists";
        return;
    }
    // Creation and last-modified times are set to the same instant.
    const qint64 nowUtcMillis = QDateTime::currentMSecsSinceEpoch();
    const qint64 roomId = nextRoomId();
    const Room room(roomId, RoomType::Private, QString(), RoomProperties(), nowUtcMillis, nowUtcMillis);
    // A user with himself gives one membership: the set keeps one per pair.
    const UserToRoomRelationSet relations(QList<UserToRoomRelation> {
        UserToRoomRelation(requesterUserId, roomId, UserToRoomRelationProperties()),
        UserToRoomRelation(otherUserId, roomId, UserToRoomRelationProperties()) });
    createRoom(room, relations);
}

void RoomEngineImpl::updateRoom(const Room& room)
{
    RoomDao* dao = m_storage->roomDao();
    // Goes through roomById, so updating a hidden room is refused as not found.
    if (roomById(room.roomId()).isNull()) {
        qCritical() << Engine::roomNotFoundText(room.roomId());
        return;
    }
    dao->insertOrReplaceRoom(room);
    emit engineEvent(RoomUpdatedEngineEvent(room.roomId()));
}

void RoomEngineImpl::deleteAttachmentTasks(const QList<qint64>& attachmentIds)
{
    // With no ids, neither task engine is called.
    if (attachmentIds.isEmpty()) {
        return;
    }
    m_engine->attachmentUploadTaskEngine()->deleteAttachmentTasksOfAttachments(attachmentIds);
    m_engine->attachmentDownloadTaskEngine()->deleteAttachmentTasksOfAttachments(attachmentIds);
}

void RoomEngineImpl::deleteRoom(qint64 roomId)
{
    const Room room = roomById(roomId);
    if (room.isNull()) {
        qCritical() << Engine::roomNotFoundText(roomId);
        return;
    }
    qDebug() << "Start deleting the room:" << room.toString();
    // Taken before the memberships go: the former members must learn of it.
    const QList<qint64> usersToNotify
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds().toList();
    // Taken before the deletion starts, so the event can list every attachment the room had.
    const QList<qint64> attachmentIds
        = m_storage->attachmentDao()->selectAttachmentIdToLastModifiedMap(roomId).entityIds().toList();
    deleteAttachmentTasks(attachmentIds);
    // Memberships go before the room is hidden, ahead of the message and attachment rows.
    m_engine->userToRoomRelationEngine()->deleteUserToRoomRelationsOfRoom(roomId);
    // The room is gone for every reader from here on; its rows follow in
    // slices (all of them at once when few), the row last, since the
    // messages and attachments reference it.
    m_backgroundDeleter->deleteRoomContent(roomId);
    // roomById returns null once the room is hidden, so this passes as soon as deleteRoomContent
    // has marked it, even with rows still pending.
    if (!roomById(roomId).isNull()) {
        qCritical() << "Cannot delete room:" << room.toString();
        return;
    }
    qDebug() << "Room deleted successfully:" << room.toString();
    // Sent right away rather than after the rows are gone, and it carries the pre-deletion members
    // and attachment ids.
    emit engineEvent(RoomDeletedEngineEvent(roomId, attachmentIds, usersToNotify));
}

void RoomEngineImpl::clearChatHistory(qint64 roomId, const TimeRange& timeRange)
{
    const Room room = roomById(roomId);
    if (room.isNull()) {
        qCritical() << Engine::roomNotFoundText(roomId);
        return;
    }
    qDebug() << "Start clearing chat history in:" << room.toString();
    // Selection is by the id range of the period, not by each message's own
    // time: ids grow with creation, so the range is the period's messages.
    const EntityIdRange range
        = m_storage->textMessageDao()->mainThreadTextMessageIdsAroundTime(roomId, timeRange);
    // With no main-thread message in the range, nothing is cleared and no
    // ChatHistoryClearedEngineEvent is emitted.
    if (!BackgroundDeleter::hasMainThreadTextMessageIn(
            m_engine->textMessageEngine()->discussionChart(roomId), range)) {
        return;
    }
    // Comments before the message they answer, each message with its
    // attachments and their tasks; announced by onChatHistoryCleared after
    // the last, in this turn when the history is short.
    m_backgroundDeleter->clearChatHistory(roomId, range);
}

void RoomEngineImpl::onChatHistoryCleared(qint64 roomId, const QList<qint64>& deletedAttachmentIds)
{
    // Clearing removes no member: the members of now are told.
    const QList<qint64> usersToNotify
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds().toList();
    // The attachment ids are the ones the deleter reports as removed by this clear.
    emit engineEvent(ChatHistoryClearedEngineEvent(roomId, deletedAttachmentIds, usersToNotify));
}

Room RoomEngineImpl::roomById(qint64 roomId)
{
    // The hidden check comes first, so a room being deleted reads as null even while its row
    // exists.
    if (m_backgroundDeleter->isRoomHidden(roomId)) {
        return Room();
    }
    return m_storage->roomDao()->selectRoomByRoomId(roomId);
}

Room RoomEngineImpl::privateRoomOfUsers(qint64 userId, qint64 otherUserId)
{
    // Two equal ids never match, so a user has no private room with himself by this lookup.
    if (userId == otherUserId) {
        return Room();
    }
    UserToRoomRelationDao* relationDao = m_storage->userToRoomRelationDao();
    const FlatSet<qint64> roomIdsOfUser = relationDao->selectUserToRoomRelationsByUserId(userId).roomIds();
    const FlatSet<qint64> roomIdsOfOther
        = relationDao->selectUserToRoomRelationsByUserId(otherUserId).roomIds();
    // Ascending room ids: of several shared private rooms the oldest wins.
    for (const qint64 roomId : roomIdsOfUser) {
        // Only rooms both users belong to are considered.
        if (!roomIdsOfOther.contains(roomId)) {
            continue;
        }
        if (m_backgroundDeleter->isRoomHidden(roomId)) {
            continue;
        }
        const Room room = m_storage->roomDao()->selectRoomByRoomId(roomId);
        // A membership whose room row is missing ends the whole search with null rather than
        // trying later rooms.
        if (room.isNull()) {
            qCritical() << "Foreign key violation. Must never happen.";
            return Room();
        }
        // Shared rooms of other types are passed over.
        if (room.roomType() == RoomType::Private) {
            return room;
        }
    }
    return Room();
}

RoomSet RoomEngineImpl::roomsByRoomIds(const QList<qint64>& roomIds)
{
    // Loads every room, then picks the requested ids; ids with no room simply do not appear.
    return withoutHiddenRooms(m_storage->roomDao()->selectAllRooms().roomsByRoomIds(roomIds));
}

RoomSet RoomEngineImpl::roomsOfUser(qint64 userId)
{
    const FlatSet<qint64> roomIds
        = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId).roomIds();
    return withoutHiddenRooms(m_storage->roomDao()->selectAllRooms().roomsByRoomIds(roomIds.toList()));
}

RoomSet RoomEngineImpl::roomsOfUserByRoomType(qint64 userId, RoomType roomType)
{
    QList<Room> rooms;
    // roomsOfUser has already dropped hidden rooms.
    for (const Room& room : roomsOfUser(userId)) {
        if (room.roomType() == roomType) {
            rooms.append(room);
        }
    }
    return RoomSet(rooms);
}

QList<qint64> RoomEngineImpl::roomIdsOfUserByRoomType(qint64 userId, RoomType roomType)
{
    return roomsOfUserByRoomType(userId, roomType).roomIds().toList();
}

RoomSet RoomEngineImpl::allRooms()
{
    return withoutHiddenRooms(m_storage->roomDao()->selectAllRooms());
}

bool RoomEngineImpl::isRoomOfUser(qint64 userId, qint64 roomId)
{
    // False both for a room the user does not belong to and for a hidden room.
    return !roomsOfUser(userId).roomByRoomId(roomId).isNull();
}

} // namespace engine_impl
