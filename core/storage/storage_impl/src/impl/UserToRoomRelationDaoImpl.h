#pragma once

#include "UserToRoomRelationDao.h"

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The USER_TO_ROOM_RELATION table. Creates it and its indexes when missing.
class UserToRoomRelationDaoImpl : public UserToRoomRelationDao
{
public:
    explicit UserToRoomRelationDaoImpl(DaoContext* context);

    void insertOrReplaceUserToRoomRelation(const UserToRoomRelation& relation) override;
    void deleteUserToRoomRelation(qint64 userId, qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByUserId(qint64 userId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomId(qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomIds(const QList<qint64>& roomIds) override;
    UserToRoomRelationSet selectAllUserToRoomRelations() override;
    UserToRoomRelation selectUserToRoomRelation(qint64 userId, qint64 roomId) override;
    QList<qint64> selectUserIdsSharingRoomsWithUser(qint64 userId) override;

private:
    static UserToRoomRelation fromRow(SQLiteStatementWrapper& row);

    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
