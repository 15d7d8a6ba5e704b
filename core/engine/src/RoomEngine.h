#pragma once

#include "enums/RoomType.h"
#include "misc/TimeRange.h"
#include "room/Room.h"
#include "sets/RoomSet.h"
#include "sets/UserToRoomRelationSet.h"

#include <QList>
#include <QObject>

// The rooms: creation with their first members, change, deletion with all
// their content, clearing of the chat history, and the rooms of a user.
class RoomEngine : public QObject
{
    Q_OBJECT
public:
    explicit RoomEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual qint64 nextRoomId() = 0;
    // Stores the room and its first memberships; emits RoomCreatedEngineEvent
    // only.
    virtual void createRoom(const Room& room, const UserToRoomRelationSet& userToRoomRelations) = 0;
    virtual void createPrivateRoom(qint64 requesterUserId, qint64 otherUserId) = 0;
    virtual void updateRoom(const Room& room) = 0;
    // Deletes the attachments' tasks and the memberships and emits
    // RoomDeletedEngineEvent; from then on the room, and each of its
    // messages, reads as absent. Its messages, attachments and row are
    // removed in slices of later event-loop turns when they are many.
    virtual void deleteRoom(qint64 roomId) = 0;
    // Deletes the main-thread messages created in the period, with their
    // comments and attachments, in slices of later event-loop turns when
    // they are many; ChatHistoryClearedEngineEvent follows the last.
    virtual void clearChatHistory(qint64 roomId, const TimeRange& timeRange) = 0;
    // The null room when absent.
    virtual Room roomById(qint64 roomId) = 0;
    // The shared private room of lowest id; the null room when none (and for
    // a user with himself).
    virtual Room privateRoomOfUsers(qint64 userId, qint64 otherUserId) = 0;
    virtual RoomSet roomsByRoomIds(const QList<qint64>& roomIds) = 0;
    virtual RoomSet roomsOfUser(qint64 userId) = 0;
    virtual RoomSet roomsOfUserByRoomType(qint64 userId, RoomType roomType) = 0;
    // Ascending, without repeats.
    virtual QList<qint64> roomIdsOfUserByRoomType(qint64 userId, RoomType roomType) = 0;
    virtual RoomSet allRooms() = 0;
    virtual bool isRoomOfUser(qint64 userId, qint64 roomId) = 0;
};
