/*
 * Wraps the user-to-room relation DAO with a bundle of every relation, loaded on first need, and a
 * memo of who shares rooms with whom. Each write goes to the DAO, then to the bundle. It then
 * clears the memo and, when membership may have changed, calls the handler. Reads come from the
 * bundle, or from the memo when it holds the user.
 */
#include "impl/UserToRoomRelationCache.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace storage_cache_impl {

UserToRoomRelationCache::UserToRoomRelationCache(
    UserToRoomRelationDao* userToRoomRelationDao, MembershipChangedHandler onMembershipChanged)
    : m_userToRoomRelationDao(userToRoomRelationDao)
    , m_onMembershipChanged(std::move(onMembershipChanged))
{
}

UserToRoomRelationCache::~UserToRoomRelationCache() = default;

bool UserToRoomRelationCache::mayHaveBeenMember(qint64 userId, qint64 roomId) const
{
    return !m_bundlePtr || !m_bundlePtr->all().userToRoomRelation(userId, roomId).isNull();
}

bool UserToRoomRelationCache::mayNotHaveBeenMember(qint64 userId, qint64 roomId) const
{
    return !m_bundlePtr || m_bundlePtr->all().userToRoomRelation(userId, roomId).isNull();
}

void UserToRoomRelationCache::insertOrReplaceUserToRoomRelation(const UserToRoomRelation& relation)
{
    // A replace that only changes the properties of an existing pair leaves
    // membership as it was.
    const bool joins = mayNotHaveBeenMember(relation.userId(), relation.roomId());
    // joins was read before this write, because afterwards the pair is always in memory. With
    // nothing loaded it is true, so the handler may hear of a join that only replaced properties.
    m_userToRoomRelationDao->insertOrReplaceUserToRoomRelation(relation);
    bundle()->insertOrUpdate(relation);
    // Any relation change can alter who shares rooms with many users, so the whole memo is
    // dropped, not just two entries.
    m_userIdsSharingRoomsCache.clear();
    // Called after memory and memo are updated, so a handler that reads the cache sees the new
    // state.
    if (joins && m_onMembershipChanged) {
        m_onMembershipChanged(relation.userId(), relation.roomId(), true);
    }
}

void UserToRoomRelationCache::deleteUserToRoomRelation(qint64 userId, qint64 roomId)
{
    // Read before the delete for the same reason. With nothing loaded it is true, so a leave is
    // reported even for a pair that never existed.
    const bool leaves = mayHaveBeenMember(userId, roomId);
    m_userToRoomRelationDao->deleteUserToRoomRelation(userId, roomId);
    bundle()->remove(userId, roomId);
    m_userIdsSharingRoomsCache.clear();
    if (leaves && m_onMembershipChanged) {
        m_onMembershipChanged(userId, roomId, false);
    }
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByUserId(qint64 userId)
{
    return bundle()->relationsByUserId(userId);
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByRoomId(qint64 roomId)
{
    return bundle()->relationsByRoomId(roomId);
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByRoomIds(
    const QList<qint64>& roomIds)
{
    return bundle()->relationsByRoomIds(roomIds);
}

UserToRoomRelationSet UserToRoomRelationCache::selectAllUserToRoomRelations()
{
    return bundle()->all();
}

UserToRoomRelation UserToRoomRelationCache::selectUserToRoomRelation(qint64 userId, qint64 roomId)
{
    return bundle()->all().userToRoomRelation(userId, roomId);
}

QList<qint64> UserToRoomRelationCache::selectUserIdsSharingRoomsWithUser(qint64 userId)
{
    const auto memo = m_userIdsSharingRoomsCache.constFind(userId);
    if (memo != m_userIdsSharingRoomsCache.cend()) {
        return memo.value();
    }
    UserToRoomRelationBundle* loaded = bundle();
    // A user without relations has no rooms, and an empty room list yields no relations, which
    // gives the empty answer the header requires. With users 1 and 2 in room 10, user 1 gets rooms
    // {10}, then users {1, 2}, its own id included.
    const FlatSet<qint64> roomIds = loaded->relationsByUserId(userId).roomIds();
    const QList<qint64> userIds = loaded->relationsByRoomIds(roomIds.toList()).userIds().toList();
    m_userIdsSharingRoomsCache.insert(userId, userIds);
    return userIds;
}

UserToRoomRelationBundle* UserToRoomRelationCache::bundle()
{
    if (!m_bundlePtr) {
        // Assigned only once the read returned, so a throwing read leaves m_bundlePtr null.
        m_bundlePtr = std::make_unique<UserToRoomRelationBundle>(
            m_userToRoomRelationDao->selectAllUserToRoomRelations());
    }
    return m_bundlePtr.get();
}

void UserToRoomRelationCache::clear()
{
    m_bundlePtr.reset();
    // The memo is dropped too, since it was derived from the bundle being dropped.
    m_userIdsSharingRoomsCache.clear();
}

QString UserToRoomRelationCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("storage_cache_impl::UserToRoomRelationCache::toString")));
    if (m_bundlePtr) {
        builder.add(QStringLiteral("m_bundlePtr->toString()"), m_bundlePtr->toString());
    }
    return builder.toString();
}

} // namespace storage_cache_impl
