#pragma once

#include "RoomEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class BackgroundDeleter;

// Rooms through the room data-access object. Creation writes the room and
// its first memberships after every check has passed. Deletion removes the
// attachments' tasks and the memberships and announces the deletion at once;
// the room is hidden from then on, and its messages, attachments and row go
// in slices behind (BackgroundDeleter). Clearing a history deletes in
// slices too and announces the clear after the last message. Keeps no state
// of its own.
class RoomEngineImpl : public RoomEngine
{
    Q_OBJECT
public:
    // No pointer is owned; the engine is also the parent.
    RoomEngineImpl(Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter);

    qint64 nextRoomId() override;
    void createRoom(const Room& room, const UserToRoomRelationSet& userToRoomRelations) override;
    void createPrivateRoom(qint64 requesterUserId, qint64 otherUserId) override;
    void updateRoom(const Room& room) override;
    void deleteRoom(qint64 roomId) override;
    void clearChatHistory(qint64 roomId, const TimeRange& timeRange) override;
    Room roomById(qint64 roomId) override;
    Room privateRoomOfUsers(qint64 userId, qint64 otherUserId) override;
    RoomSet roomsByRoomIds(const QList<qint64>& roomIds) override;
    RoomSet roomsOfUser(qint64 userId) override;
    RoomSet roomsOfUserByRoomType(qint64 userId, RoomType roomType) override;
    QList<qint64> roomIdsOfUserByRoomType(qint64 userId, RoomType roomType) override;
    RoomSet allRooms() override;
    bool isRoomOfUser(qint64 userId, qint64 roomId) override;

signals:
    void engineEvent(const EngineEvent& event);

private:
    // Deletes the upload and then the download tasks of the attachments
    // (ascending ids), one task-deleted event each.
    void deleteAttachmentTasks(const QList<qint64>& attachmentIds);
    // The last message of a clear is gone: announces it to the room's
    // members of now.
    void onChatHistoryCleared(qint64 roomId, const QList<qint64>& deletedAttachmentIds);
    // The rooms of the set, without those being deleted.
    RoomSet withoutHiddenRooms(RoomSet rooms) const;

    Storage* m_storage;
    Engine* m_engine;
    BackgroundDeleter* m_backgroundDeleter;
};

} // namespace engine_impl
