#pragma once

#include "RoomEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

// Rooms through the room data-access object. Creation writes the room and
// its first memberships after every check has passed; deletion and clearing
// remove what depends on the room before the rows it references, and
// announce the whole change after the last write. Keeps no state.
class RoomEngineImpl : public RoomEngine
{
    Q_OBJECT
public:
    // Neither pointer is owned; the engine is also the parent.
    RoomEngineImpl(Storage* storage, Engine* engine);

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

    Storage* m_storage;
    Engine* m_engine;
};

} // namespace engine_impl
