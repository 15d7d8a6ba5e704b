#pragma once

#include "UserToRoomRelationDao.h"
#include "bundle/UserToRoomRelationBundle.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace storage_cache_impl {

// The relation DAO with every relation in memory after the first use, and the
// users sharing a room with a user memoised between two relation writes.
// Writes go to the DAO first and reach memory only when it returned. Does not
// own the DAO.
//
// Unlike the DAO, a user without any relation shares rooms with nobody: the
// answer is an empty list, not one holding the user's own id. The engine
// relies on the empty answer; keep it.
class UserToRoomRelationCache : public UserToRoomRelationDao
{
public:
    // Called after a write that may have made a user join (joined true) or
    // leave a room, with that user's and room's ids, so indexes derived from
    // membership can correct what they derived for the user.
    using MembershipChangedHandler = std::function<void(qint64 userId, qint64 roomId, bool joined)>;

    explicit UserToRoomRelationCache(
        UserToRoomRelationDao* userToRoomRelationDao, MembershipChangedHandler onMembershipChanged = {});
    ~UserToRoomRelationCache() override;

    void insertOrReplaceUserToRoomRelation(const UserToRoomRelation& relation) override;
    void deleteUserToRoomRelation(qint64 userId, qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByUserId(qint64 userId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomId(qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomIds(const QList<qint64>& roomIds) override;
    UserToRoomRelationSet selectAllUserToRoomRelations() override;
    UserToRoomRelation selectUserToRoomRelation(qint64 userId, qint64 roomId) override;
    QList<qint64> selectUserIdsSharingRoomsWithUser(qint64 userId) override;

    // The bundle, reading the whole table first when it is not loaded. A
    // failed read leaves the cache unloaded.
    UserToRoomRelationBundle* bundle();
    void clear();
    // "UserToRoomRelationCache[m_bundlePtr->toString()=...]" once loaded,
    // "UserToRoomRelationCache[]" before.
    QString toString() const;

private:
    // Whether the pair is known to be a relation, known not to be one, or not
    // known because nothing is loaded.
    bool mayHaveBeenMember(qint64 userId, qint64 roomId) const;
    bool mayNotHaveBeenMember(qint64 userId, qint64 roomId) const;

    UserToRoomRelationDao* m_userToRoomRelationDao;
    std::unique_ptr<UserToRoomRelationBundle> m_bundlePtr;
    QHash<qint64, QList<qint64>> m_userIdsSharingRoomsCache;
    MembershipChangedHandler m_onMembershipChanged;
};

} // namespace storage_cache_impl
