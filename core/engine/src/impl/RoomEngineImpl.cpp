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

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace engine_impl {

RoomEngineImpl::RoomEngineImpl(Storage* storage, Engine* engine)
    : RoomEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{
}

qint64 RoomEngineImpl::nextRoomId()
{
    return m_storage->roomDao()->nextRoomId();
}

void RoomEngineImpl::createRoom(const Room& room, const UserToRoomRelationSet& userToRoomRelations)
{
    if (room.isNull()) {
        qCritical() << "Wrong room argument:" << room.toString();
        return;
    }
    if (userToRoomRelations.isEmpty()) {
        qCritical() << "Wrong userToRoomRelations argument: is empty";
        return;
    }
    RoomDao* roomDao = m_storage->roomDao();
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
    roomDao->insertOrReplaceRoom(room);
    UserToRoomRelationDao* relationDao = m_storage->userToRoomRelationDao();
    for (const UserToRoomRelation& relation : userToRoomRelations) {
        relationDao->insertOrReplaceUserToRoomRelation(relation);
    }
    emit engineEvent(RoomCreatedEngineEvent(room.roomId()));
}

void RoomEngineImpl::createPrivateRoom(qint64 requesterUserId, qint64 otherUserId)
{
    if (m_storage->userDao()->selectUserByUserId(otherUserId).isNull()) {
        qCritical() << QStringLiteral("User not found by user-id=") + QString::number(otherUserId);
        return;
    }
    if (!privateRoomOfUsers(requesterUserId, otherUserId).isNull()) {
        qCritical() << "Private room already exists";
        return;
    }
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
    if (dao->selectRoomByRoomId(room.roomId()).isNull()) {
        qCritical() << Engine::roomNotFoundText(room.roomId());
        return;
    }
    dao->insertOrReplaceRoom(room);
    emit engineEvent(RoomUpdatedEngineEvent(room.roomId()));
}

void RoomEngineImpl::deleteAttachmentTasks(const QList<qint64>& attachmentIds)
{
    if (attachmentIds.isEmpty()) {
        return;
    }
    m_engine->attachmentUploadTaskEngine()->deleteAttachmentTasksOfAttachments(attachmentIds);
    m_engine->attachmentDownloadTaskEngine()->deleteAttachmentTasksOfAttachments(attachmentIds);
}

void RoomEngineImpl::deleteRoom(qint64 roomId)
{
    RoomDao* roomDao = m_storage->roomDao();
    const Room room = roomDao->selectRoomByRoomId(roomId);
    if (room.isNull()) {
        qCritical() << Engine::roomNotFoundText(roomId);
        return;
    }
    qDebug() << "Start deleting the room:" << room.toString();
    // Taken before the memberships go: the former members must learn of it.
    const QList<qint64> usersToNotify =
        m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds().toList();
    AttachmentDao* attachmentDao = m_storage->attachmentDao();
    const QList<qint64> attachmentIds = attachmentDao->selectAttachmentIdToLastModifiedMap(roomId).entityIds().toList();
    // Dependent rows before the rows they reference.
    deleteAttachmentTasks(attachmentIds);
    attachmentDao->deleteAttachmentsByRoomId(roomId);
    m_storage->textMessageDao()->deleteTextMessagesByRoomId(roomId);
    m_engine->userToRoomRelationEngine()->deleteUserToRoomRelationsOfRoom(roomId);
    roomDao->deleteRoomByRoomId(roomId);
    if (!roomDao->selectRoomByRoomId(roomId).isNull()) {
        qCritical() << "Cannot delete room:" << room.toString();
        return;
    }
    qDebug() << "Room deleted successfully:" << room.toString();
    emit engineEvent(RoomDeletedEngineEvent(roomId, attachmentIds, usersToNotify));
}

void RoomEngineImpl::clearChatHistory(qint64 roomId, const TimeRange& timeRange)
{
    const Room room = m_storage->roomDao()->selectRoomByRoomId(roomId);
    if (room.isNull()) {
        qCritical() << Engine::roomNotFoundText(roomId);
        return;
    }
    qDebug() << "Start clearing chat history in:" << room.toString();
    TextMessageDao* textMessageDao = m_storage->textMessageDao();
    // Selection is by the id range of the period, not by each message's own
    // time: ids grow with creation, so the range is the period's messages.
    const EntityIdRange range = textMessageDao->mainThreadTextMessageIdsAroundTime(roomId, timeRange);
    const DiscussionChart chart = m_engine->textMessageEngine()->discussionChart(roomId);
    QList<qint64> textMessageIds;
    if (!range.isNull()) {
        for (const qint64 mainThreadId : chart.mainThreadTextMessageIds()) {
            if (range.contains(mainThreadId)) {
                // Comments go before the message they answer.
                textMessageIds.append(chart.discussionTextMessageIds(mainThreadId).toList());
                textMessageIds.append(mainThreadId);
            }
        }
    }
    if (textMessageIds.isEmpty()) {
        return;
    }
    AttachmentDao* attachmentDao = m_storage->attachmentDao();
    QList<qint64> attachmentIds;
    for (const qint64 textMessageId : textMessageIds) {
        attachmentIds.append(attachmentDao->selectAttachmentsByTextMessageId(textMessageId).attachmentIds().toList());
    }
    std::sort(attachmentIds.begin(), attachmentIds.end());
    attachmentIds.erase(std::unique(attachmentIds.begin(), attachmentIds.end()), attachmentIds.end());
    deleteAttachmentTasks(attachmentIds);
    for (const qint64 textMessageId : textMessageIds) {
        attachmentDao->deleteAttachmentsByTextMessageId(textMessageId);
        textMessageDao->deleteTextMessageByTextMessageId(textMessageId);
    }
    const QList<qint64> usersToNotify =
        m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds().toList();
    emit engineEvent(ChatHistoryClearedEngineEvent(roomId, attachmentIds, usersToNotify));
}

Room RoomEngineImpl::roomById(qint64 roomId)
{
    return m_storage->roomDao()->selectRoomByRoomId(roomId);
}

Room RoomEngineImpl::privateRoomOfUsers(qint64 userId, qint64 otherUserId)
{
    if (userId == otherUserId) {
        return Room();
    }
    UserToRoomRelationDao* relationDao = m_storage->userToRoomRelationDao();
    const FlatSet<qint64> roomIdsOfUser = relationDao->selectUserToRoomRelationsByUserId(userId).roomIds();
    const FlatSet<qint64> roomIdsOfOther = relationDao->selectUserToRoomRelationsByUserId(otherUserId).roomIds();
    // Ascending room ids: of several shared private rooms the oldest wins.
    for (const qint64 roomId : roomIdsOfUser) {
        if (!roomIdsOfOther.contains(roomId)) {
            continue;
        }
        const Room room = m_storage->roomDao()->selectRoomByRoomId(roomId);
        if (room.isNull()) {
            qCritical() << "Foreign key violation. Must never happen.";
            return Room();
        }
        if (room.roomType() == RoomType::Private) {
            return room;
        }
    }
    return Room();
}

RoomSet RoomEngineImpl::roomsByRoomIds(const QList<qint64>& roomIds)
{
    return m_storage->roomDao()->selectAllRooms().roomsByRoomIds(roomIds);
}

RoomSet RoomEngineImpl::roomsOfUser(qint64 userId)
{
    const FlatSet<qint64> roomIds = m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId).roomIds();
    return m_storage->roomDao()->selectAllRooms().roomsByRoomIds(roomIds.toList());
}

RoomSet RoomEngineImpl::roomsOfUserByRoomType(qint64 userId, RoomType roomType)
{
    QList<Room> rooms;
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
    return m_storage->roomDao()->selectAllRooms();
}

bool RoomEngineImpl::isRoomOfUser(qint64 userId, qint64 roomId)
{
    return !roomsOfUser(userId).roomByRoomId(roomId).isNull();
}

} // namespace engine_impl
