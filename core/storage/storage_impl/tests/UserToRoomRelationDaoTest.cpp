// Memberships of users in rooms.
#include "UserToRoomRelationDao.h"
#include "LogCapture.h"
#include "RoomDao.h"
#include "StorageTestSupport.h"
#include "UserDao.h"

using namespace storage_test;

namespace {

using Pair = std::pair<qint64, qint64>;

QList<Pair> pairsOf(const UserToRoomRelationSet& relations)
{
    QList<Pair> pairs;
    for (const UserToRoomRelation& relation : relations) {
        pairs.append({ relation.userId(), relation.roomId() });
    }
    return pairs;
}

UserToRoomRelation relation(qint64 userId, qint64 roomId, bool isModerator = false)
{
    UserToRoomRelationProperties properties;
    properties.setIsModerator(isModerator);
    return UserToRoomRelation(userId, roomId, properties);
}

} // namespace

class UserToRoomRelationDaoTest : public StorageFixture
{
protected:
    UserToRoomRelationDao* relations() { return m_storage->userToRoomRelationDao(); }
};

TEST_F(UserToRoomRelationDaoTest, RelationsAreReadByUserRoomAndPair)
{
    addUsersAndRooms(4, 3);
    // Users 1 and 2 share rooms 1 and 2; user 3 is alone in room 3; user 4
    // is in no room.
    for (const UserToRoomRelation& r :
        { relation(2, 2), relation(1, 1, true), relation(2, 1), relation(1, 2), relation(3, 3) }) {
        relations()->insertOrReplaceUserToRoomRelation(r);
    }
    reopen();

    struct SetCase
    {
        const char* name;
        std::function<UserToRoomRelationSet()> select;
        QList<Pair> pairs;
    };
    const std::vector<SetCase> setCases = {
        { "by user", [&] { return relations()->selectUserToRoomRelationsByUserId(2); },
            { { 2, 1 }, { 2, 2 } } },
        { "by user in no room", [&] { return relations()->selectUserToRoomRelationsByUserId(4); }, {} },
        { "by room", [&] { return relations()->selectUserToRoomRelationsByRoomId(1); },
            { { 1, 1 }, { 2, 1 } } },
        { "by room ids with a missing one",
            [&] {
                return relations()->selectUserToRoomRelationsByRoomIds({ 3, 99, 2 });
            },
            { { 1, 2 }, { 2, 2 }, { 3, 3 } } },
        { "by an empty room id list", [&] { return relations()->selectUserToRoomRelationsByRoomIds({}); },
            {} },
        { "all", [&] { return relations()->selectAllUserToRoomRelations(); },
            { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 }, { 3, 3 } } },
    };
    for (const SetCase& c : setCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pairsOf(c.select()), c.pairs);
    }

    EXPECT_TRUE(relations()->selectUserToRoomRelation(1, 1).properties().isModerator());
    EXPECT_FALSE(relations()->selectUserToRoomRelation(2, 1).properties().isModerator());
    EXPECT_TRUE(relations()->selectUserToRoomRelation(3, 1).isNull());

    struct SharingCase
    {
        qint64 userId;
        QList<qint64> userIds;
    };
    const std::vector<SharingCase> sharingCases = {
        { 1, { 1, 2 } }, // two shared rooms, the other user once
        { 3, { 3 } },
        { 4, { 4 } }, // in no room: the user alone
        { 99, { 99 } },
    };
    for (const SharingCase& c : sharingCases) {
        SCOPED_TRACE(c.userId);
        EXPECT_EQ(relations()->selectUserIdsSharingRoomsWithUser(c.userId), c.userIds);
    }
}

TEST_F(UserToRoomRelationDaoTest, ReplaceChangesPropertiesAndDeleteRemovesThePairOnly)
{
    addUsersAndRooms(2, 2);
    relations()->insertOrReplaceUserToRoomRelation(relation(1, 1));
    relations()->insertOrReplaceUserToRoomRelation(relation(1, 2));
    relations()->insertOrReplaceUserToRoomRelation(relation(1, 1, true));
    EXPECT_TRUE(relations()->selectUserToRoomRelation(1, 1).properties().isModerator());
    EXPECT_EQ(relations()->selectAllUserToRoomRelations().size(), 2);

    relations()->deleteUserToRoomRelation(1, 1);
    relations()->deleteUserToRoomRelation(2, 2); // no such pair
    EXPECT_EQ(pairsOf(relations()->selectAllUserToRoomRelations()), (QList<Pair> { { 1, 2 } }));
}

TEST_F(UserToRoomRelationDaoTest, ForeignKeysGuardBothEnds)
{
    addUsersAndRooms(1, 1);
    struct Case
    {
        const char* name;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        { "missing user", [&] { relations()->insertOrReplaceUserToRoomRelation(relation(9, 1)); } },
        { "missing room", [&] { relations()->insertOrReplaceUserToRoomRelation(relation(1, 9)); } },
        { "delete a member", [&] { m_storage->userDao()->deleteUserByUserId(1); } },
        { "delete a room with members", [&] { m_storage->roomDao()->deleteRoomByRoomId(1); } },
    };
    relations()->insertOrReplaceUserToRoomRelation(relation(1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expectThrow(c.write), constraintFailure());
    }
    // Replacing a room or user that has members keeps them valid.
    m_storage->roomDao()->insertOrReplaceRoom(
        Room(1, RoomType::Public, QStringLiteral("new"), RoomProperties(), 1, 2));
    m_storage->userDao()->insertOrReplaceUser(User(
        1, QStringLiteral("renamed"), QStringLiteral("h"), UserStatus::Active, true, UserProperties(), 1, 2));
    reopen();
    EXPECT_EQ(pairsOf(relations()->selectAllUserToRoomRelations()), (QList<Pair> { { 1, 1 } }));
    EXPECT_EQ(m_storage->roomDao()->selectRoomByRoomId(1).roomName(), QStringLiteral("new"));
}

TEST_F(UserToRoomRelationDaoTest, BulkReadLogsItsProgress)
{
    // 100000 relations: 1000 users in 100 rooms each, written directly.
    addUsersAndRooms(1000, 100);
    m_storage->database()->exec("INSERT INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) "
                                "SELECT USER.USER_ID, ROOM.ROOM_ID, X'' FROM USER CROSS JOIN ROOM");
    endTurn();

    LogCapture log;
    const UserToRoomRelationSet all = relations()->selectAllUserToRoomRelations();
    EXPECT_EQ(all.size(), 100000);
    const QStringList lines = log.texts(QtDebugMsg);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Reading 100000 user-to-room relations..."));
    EXPECT_EQ(lines[1], QStringLiteral("50000 - 50.00%"));
    EXPECT_EQ(lines[2], QStringLiteral("100000 - 100.00%"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Done. Read 100000 user-to-room relations in ")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" millis.")));
}

TEST_F(UserToRoomRelationDaoTest, BulkReadOfSmallAndEmptyTables)
{
    struct Case
    {
        const char* name;
        int relationCount;
        QStringList firstLines;
    };
    const std::vector<Case> cases = {
        { "empty", 0, { "Reading 0 user-to-room relations..." } },
        { "three", 3, { "Reading 3 user-to-room relations...", "3 - 100.00%" } },
    };
    addUsersAndRooms(3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int userId = 1; userId <= c.relationCount; ++userId) {
            relations()->insertOrReplaceUserToRoomRelation(relation(userId, 1));
        }
        LogCapture log;
        relations()->selectAllUserToRoomRelations();
        QStringList lines = log.texts(QtDebugMsg);
        ASSERT_EQ(lines.size(), c.firstLines.size() + 1);
        EXPECT_TRUE(lines.takeLast().startsWith(QStringLiteral("Done. Read %1 ").arg(c.relationCount)));
        EXPECT_EQ(lines, c.firstLines);
    }
}
