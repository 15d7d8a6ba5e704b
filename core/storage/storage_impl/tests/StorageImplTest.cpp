// The storage as a whole: the file and its schema as an independent reader
// sees them, construction failures, journal mode, id counters and the commit
// at destruction.
#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "StorageTestSupport.h"
#include "UserDao.h"
#include "UserPictureDao.h"
#include "prime/FileUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

using namespace storage_test;
using storage_impl::readRows;
using storage_impl::SQLiteStatementWrapper;
using storage_impl::StorageImpl;

namespace {

// The schema as the sqlite3 command-line tool prints it: a reader that shares
// no code with the storage.
QString schemaBySqliteTool(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), { path, QStringLiteral(".schema") });
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 failed: " << tool.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString expectedSchema()
{
    QFile file(QStringLiteral(HALVET_TEST_DATA_DIR "/expected_schema.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing expected_schema.txt";
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

User user(qint64 id, const QString& name)
{
    return User(id, name, QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1, 2);
}

} // namespace

class StorageImplTest : public StorageFixture
{
};

TEST_F(StorageImplTest, NewAndReopenedFileHaveTheSchema)
{
    const QString expected = expectedSchema();
    ASSERT_FALSE(expected.isEmpty());
    // Missing folders on the way are created too.
    const QString path = m_dir.filePath(QStringLiteral("fresh/nested/halvet_server_database_v9.db"));
    {
        StorageImpl fresh(path);
        EXPECT_EQ(fresh.databaseFilePathName(), path);
    }
    EXPECT_EQ(schemaBySqliteTool(path), expected);

    {
        StorageImpl storage(path);
        storage.userDao()->insertOrReplaceUser(user(1, QStringLiteral("alice")));
    }
    EXPECT_EQ(schemaBySqliteTool(path), expected);
}

TEST_F(StorageImplTest, ConstructionFailures)
{
    // A regular file where a folder is needed makes the folder impossible.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(FileUtil::writeAll(blocker, QByteArray("x")));
    const QString notADatabase = m_dir.filePath(QStringLiteral("not_a_database.db"));
    ASSERT_TRUE(FileUtil::writeAll(notADatabase, QByteArray(4096, 'x')));

    struct Case
    {
        const char* name;
        QString path;
        QString location;
        QString messageStart;
    };
    const std::vector<Case> cases = {
        { "empty path", QString(), "StorageImpl::StorageImpl:66", "The databaseFilePathName is empty." },
        { "folder under a file", blocker + "/sub/x.db", "StorageImpl::StorageImpl:80",
            "Cannot create folder: " + QFileInfo(blocker + "/sub/x.db").absolutePath() },
        { "file that is no database", notADatabase, "SQLiteDatabase::exec:74",
            errstr(SQLITE_NOTADB) + "; CREATE TABLE IF NOT EXISTS ID_COUNTER" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [location, message] = expectThrow([&] { StorageImpl storage(c.path); });
        EXPECT_EQ(location, c.location);
        EXPECT_TRUE(message.startsWith(c.messageStart)) << message.toStdString();
    }
}

// A commit lands in the log without waiting for the disk; the checkpoint
// thread carries it into the database file, so that a reader of the file
// alone (the log ignored) finds the row: nobody else checkpoints here.
TEST_F(StorageImplTest, ServerCommitsToTheLogAndCheckpointsElsewhere)
{
    const QString path = m_dir.filePath(QStringLiteral("logged.db"));
    StorageImpl storage(path);
    auto pragma = [&](const char* sql) {
        SQLiteStatementWrapper select(storage.database()->prepareStmt(sql));
        return readRows(select, &SQLiteStatementWrapper::readString);
    };
    EXPECT_EQ(pragma("PRAGMA journal_mode"), QStringList { QStringLiteral("wal") });
    // NORMAL: no disk wait per commit; the writer never checkpoints.
    EXPECT_EQ(pragma("PRAGMA synchronous"), QStringList { QStringLiteral("1") });
    EXPECT_EQ(pragma("PRAGMA wal_autocheckpoint"), QStringList { QStringLiteral("0") });

    storage.userDao()->insertOrReplaceUser(user(1, QStringLiteral("alice")));
    QCoreApplication::processEvents();
    ASSERT_TRUE(storage.database()->isAutocommit()) << "the turn has committed";
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    const QByteArray fileOnly = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    const QDeadlineTimer limit(20000);
    qint64 rows = 0;
    while (rows == 0 && !limit.hasExpired()) {
        sqlite3* reader = nullptr;
        if (sqlite3_open_v2(fileOnly.constData(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK) {
            sqlite3_stmt* count = nullptr;
            if (sqlite3_prepare_v2(reader, "SELECT COUNT(*) FROM USER", -1, &count, nullptr) == SQLITE_OK
                && sqlite3_step(count) == SQLITE_ROW)
                rows = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        sqlite3_close(reader);
        if (rows == 0)
            QThread::msleep(50);
    }
    EXPECT_EQ(rows, 1);
}

TEST_F(StorageImplTest, IdCountersPerTypeSurviveReopenAndIgnoreExplicitIds)
{
    UserDao* users = m_storage->userDao();
    EXPECT_EQ(users->nextUserId(), 1);
    EXPECT_EQ(users->nextUserId(), 2);
    EXPECT_EQ(m_storage->roomDao()->nextRoomId(), 1);
    EXPECT_EQ(m_storage->localDataItemDao()->nextLocalDataItemId(), 1);
    users->insertOrReplaceUser(user(50, QStringLiteral("explicit")));
    users->deleteUserByUserId(50);
    EXPECT_EQ(users->nextUserId(), 3);
    endTurn();
    EXPECT_EQ(queryTexts(QStringLiteral("SELECT ENTITY_TYPE || ':' || NEXT_ENTITY_ID FROM ID_COUNTER "
                                        "ORDER BY ENTITY_TYPE")),
        (QStringList { "1:4", "2:2", "6:2" }));

    reopen();
    EXPECT_EQ(m_storage->userDao()->nextUserId(), 4);
    EXPECT_EQ(m_storage->roomDao()->nextRoomId(), 2);
}

TEST_F(StorageImplTest, DestructionCommitsThePendingTransaction)
{
    m_storage->userDao()->insertOrReplaceUser(user(1, QStringLiteral("alice")));
    ASSERT_FALSE(m_storage->database()->isAutocommit());
    reopen();
    EXPECT_EQ(m_storage->userDao()->selectUserByUserId(1).userName(), QStringLiteral("alice"));
}

TEST_F(StorageImplTest, ForeignKeysAreEnforced)
{
    const UserPicture orphan(7, QByteArray("png"), UserPictureProperties(), 1, 2);
    EXPECT_EQ(expectThrow([&] { m_storage->userPictureDao()->insertOrReplaceUserPicture(orphan); }),
        constraintFailure());
    // The failed statement does not spoil the turn's other writes.
    m_storage->userDao()->insertOrReplaceUser(user(7, QStringLiteral("bob")));
    m_storage->userPictureDao()->insertOrReplaceUserPicture(orphan);
    EXPECT_EQ(expectThrow([&] { m_storage->userDao()->deleteUserByUserId(7); }), constraintFailure());
    reopen();
    EXPECT_FALSE(m_storage->userPictureDao()->selectUserPictureByUserId(7).isNull());
}
