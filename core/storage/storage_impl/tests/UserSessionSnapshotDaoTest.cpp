// Session snapshots and their hexadecimal session-id key.
#include "UserSessionSnapshotDao.h"
#include "LogCapture.h"
#include "StorageTestSupport.h"
#include "UserDao.h"

using namespace storage_test;

namespace {

UserSessionSnapshot snapshot(const QByteArray& sessionId, qint64 userId, qint64 lastAccessed = 100)
{
    const UserSessionSnapshotProperties properties(ClientType::Android, QStringLiteral("device-token"),
        QStringLiteral("voip"), QByteArray("\x01\x02", 2), true);
    return UserSessionSnapshot(sessionId, userId, properties, lastAccessed);
}

} // namespace

class UserSessionSnapshotDaoTest : public StorageFixture
{
protected:
    UserSessionSnapshotDao* snapshots() { return m_storage->userSessionSnapshotDao(); }

    void SetUp() override
    {
        StorageFixture::SetUp();
        addUsersAndRooms(2, 0);
    }
};

TEST_F(UserSessionSnapshotDaoTest, SnapshotsRoundTripWithHexKeys)
{
    // A leading zero byte and bytes whose hex needs letters.
    const QByteArray leadingZero("\x00\xab\xcd\xef", 4);
    const QByteArray plain("\x12\x34", 2);
    snapshots()->insertUserSessionSnapshot(snapshot(leadingZero, 1, 500));
    snapshots()->insertUserSessionSnapshot(snapshot(plain, 2));
    reopen();

    EXPECT_EQ(snapshots()->selectAllUserSessionSnapshots(),
        (QList<UserSessionSnapshot> { snapshot(leadingZero, 1, 500), snapshot(plain, 2) }));
    // Stored as lower-case digits in a blob, as existing databases hold them.
    EXPECT_EQ(queryTexts(QStringLiteral("SELECT typeof(USER_SESSION_ID) || ':' || USER_SESSION_ID "
                                        "FROM USER_SESSION_SNAPSHOT ORDER BY rowid")),
        (QStringList { "blob:00abcdef", "blob:1234" }));

    // Deletes find the key only because they bind it the same way.
    snapshots()->deleteUserSessionSnapshotByUserSessionId(leadingZero);
    snapshots()->deleteUserSessionSnapshotByUserSessionId(QByteArray("\x99", 1)); // no such row
    EXPECT_EQ(
        snapshots()->selectAllUserSessionSnapshots(), QList<UserSessionSnapshot> { snapshot(plain, 2) });
    snapshots()->deleteAllUserSessionSnapshots();
    snapshots()->deleteAllUserSessionSnapshots();
    EXPECT_TRUE(snapshots()->selectAllUserSessionSnapshots().isEmpty());
}

TEST_F(UserSessionSnapshotDaoTest, InsertFailures)
{
    snapshots()->insertUserSessionSnapshot(snapshot(QByteArray("\x01", 1), 1));
    struct Case
    {
        const char* name;
        UserSessionSnapshot snapshot;
    };
    const std::vector<Case> cases = {
        { "session id already stored", snapshot(QByteArray("\x01", 1), 2) },
        { "missing user", snapshot(QByteArray("\x02", 1), 9) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            expectThrow([&] { snapshots()->insertUserSessionSnapshot(c.snapshot); }), constraintFailure());
    }
    EXPECT_EQ(expectThrow([&] { m_storage->userDao()->deleteUserByUserId(1); }), constraintFailure());
    EXPECT_EQ(snapshots()->selectAllUserSessionSnapshots(),
        QList<UserSessionSnapshot> { snapshot(QByteArray("\x01", 1), 1) });
}

TEST_F(UserSessionSnapshotDaoTest, StoredIdThatIsNoHexReadsAsEmpty)
{
    struct Case
    {
        const char* name;
        const char* storedId;
    };
    const std::vector<Case> cases = {
        { "odd length", "abc" },
        { "not a hex digit", "zz" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snapshots()->deleteAllUserSessionSnapshots();
        snapshots()->insertUserSessionSnapshot(snapshot(QByteArray("\x01", 1), 1, 77));
        m_storage->database()->exec(QStringLiteral("UPDATE USER_SESSION_SNAPSHOT SET USER_SESSION_ID = '%1'")
                                        .arg(QLatin1String(c.storedId)));
        LogCapture log;
        const QList<UserSessionSnapshot> read = snapshots()->selectAllUserSessionSnapshots();
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0], snapshot(QByteArray(), 1, 77));
        EXPECT_EQ(log.texts(QtCriticalMsg),
            (QStringList { QStringLiteral("Wrong hexEncoded arg: \"%1\"").arg(QLatin1String(c.storedId)),
                QStringLiteral("Cannot parse userSessionIdHex: \"%1\"").arg(QLatin1String(c.storedId)) }));
    }
}
