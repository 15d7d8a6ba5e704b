// Session snapshots: take-all reads then deletes, replace-all and save keep
// only snapshots of existing users, and nothing is announced.
#include "UserSessionSnapshotEngine.h"
#include "EngineTestSupport.h"
#include "UserSessionSnapshotDao.h"
#include "prime/DataLayerException.h"

using namespace engine_test;

namespace {

// Every snapshot gets the same properties, so the tests tell snapshots apart only by session id,
// user id and last-accessed time.
UserSessionSnapshot snapshot(const char* sessionId, qint64 userId, qint64 lastAccessed = 100)
{
    const UserSessionSnapshotProperties properties(ClientType::Android, QStringLiteral("device-token"),
        QStringLiteral("voip"), QByteArray("\x01", 1), true);
    return UserSessionSnapshot(QByteArray(sessionId), userId, properties, lastAccessed);
}

} // namespace

class UserSessionSnapshotEngineTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        addUser(1);
        addUser(2);
    }
    // Checked after every test: no snapshot operation may emit an engine event.
    void TearDown() override
    {
        EXPECT_TRUE(recorder().texts().isEmpty()) << "snapshots are never announced";
        EngineFixture::TearDown();
    }

    UserSessionSnapshotEngine* snapshots() { return engine()->userSessionSnapshotEngine(); }
    // Reads the table directly through the DAO, bypassing the engine under test.
    QList<UserSessionSnapshot> stored()
    {
        return storage()->userSessionSnapshotDao()->selectAllUserSessionSnapshots();
    }
};

TEST_F(UserSessionSnapshotEngineTest, TakeAllReturnsTheSnapshotsOnce)
{
    EXPECT_TRUE(snapshots()->takeAllUserSessionSnapshots().isEmpty());

    snapshots()->saveUserSessionSnapshot(snapshot("a", 1));
    snapshots()->saveUserSessionSnapshot(snapshot("b", 2));
    // Reopening shows that the saves reached the database, not only memory.
    reopen();
    EXPECT_EQ(snapshots()->takeAllUserSessionSnapshots(),
        (QList<UserSessionSnapshot> { snapshot("a", 1), snapshot("b", 2) }));
    EXPECT_TRUE(snapshots()->takeAllUserSessionSnapshots().isEmpty());
    // The table is still empty after another reopen, so the take deleted the snapshots in storage,
    // not just in the returned list.
    reopen();
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(UserSessionSnapshotEngineTest, ReplaceAllDropsSnapshotsOfUnknownUsers)
{
    snapshots()->saveUserSessionSnapshot(snapshot("old", 1));
    // User 9 doesn't exist, so "gone" is dropped; the others are stored in the order given and
    // "old" no longer exists.
    snapshots()->replaceAllUserSessionSnapshots({ snapshot("a", 2), snapshot("gone", 9), snapshot("b", 1) });
    EXPECT_EQ(stored(), (QList<UserSessionSnapshot> { snapshot("a", 2), snapshot("b", 1) }));

    // An empty list clears every snapshot.
    snapshots()->replaceAllUserSessionSnapshots({});
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(UserSessionSnapshotEngineTest, ReplaceAllWithARepeatedSessionIdFailsInStorage)
{
    // Session id "a" appears twice; storage refuses it, and the DataLayerException reaches the
    // caller unchanged.
    EXPECT_THROW(snapshots()->replaceAllUserSessionSnapshots({ snapshot("a", 1), snapshot("a", 2) }),
        DataLayerException);
}

TEST_F(UserSessionSnapshotEngineTest, SaveReplacesTheSnapshotOfItsSession)
{
    snapshots()->saveUserSessionSnapshot(snapshot("a", 1, 100));
    // Same session, another user: the record is replaced, not added, so only the 200 snapshot of
    // user 2 remains.
    snapshots()->saveUserSessionSnapshot(snapshot("a", 2, 200));
    EXPECT_EQ(stored(), QList<UserSessionSnapshot> { snapshot("a", 2, 200) });

    // A snapshot of a user who does not exist is not stored, and the
    // earlier one of that session stays deleted.
    snapshots()->saveUserSessionSnapshot(snapshot("a", 9));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(UserSessionSnapshotEngineTest, DeleteRemovesOnlyThatSession)
{
    snapshots()->saveUserSessionSnapshot(snapshot("a", 1));
    snapshots()->saveUserSessionSnapshot(snapshot("b", 1));
    snapshots()->deleteUserSessionSnapshot("a");
    // An unknown session id is no error and removes nothing.
    snapshots()->deleteUserSessionSnapshot("missing");
    EXPECT_EQ(stored(), QList<UserSessionSnapshot> { snapshot("b", 1) });
}

TEST_F(UserSessionSnapshotEngineTest, DeleteOfAUserRemovesEveryOneOfHisAndNoOther)
{
    snapshots()->saveUserSessionSnapshot(snapshot("a", 1));
    snapshots()->saveUserSessionSnapshot(snapshot("b", 2));
    snapshots()->saveUserSessionSnapshot(snapshot("c", 1));
    snapshots()->deleteUserSessionSnapshotsOfUser(1);
    // User 9 has no snapshots; the call changes nothing and the reopen then shows what reached
    // storage.
    snapshots()->deleteUserSessionSnapshotsOfUser(9);
    reopen();
    EXPECT_EQ(stored(), QList<UserSessionSnapshot> { snapshot("b", 2) });
}
