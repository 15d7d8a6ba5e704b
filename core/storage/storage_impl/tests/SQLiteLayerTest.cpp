// The SQLite access layer and the automatic per-turn transaction, against a
// real database file.
#include "LogCapture.h"
#include "StorageTestSupport.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "impl/StatementCache.h"
#include "impl/TransactionAutomator.h"
#include "prime/DataLayerException.h"
#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatement.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace storage_impl;
using storage_test::errstr;
using storage_test::expectThrow;

namespace {

// Records the text of every statement SQLite runs on a connection.
struct StatementTrace
{
    // Texts are recorded in the order they run, including the BEGIN TRANSACTION and COMMIT that
    // the layer issues by itself.
    QStringList statements;

    // With SQLITE_TRACE_STMT, SQLite passes the statement's unexpanded text, so statements that
    // bind values are recorded with their ? placeholders.
    void attach(sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementTrace::callback, this); }
    static int callback(unsigned, void* self, void*, void* x)
    {
        static_cast<StatementTrace*>(self)->statements.append(QString::fromUtf8(static_cast<const char*>(x)));
        return 0;
    }
    // Only exact whole-text matches are counted.
    int count(const QString& sql) const { return int(statements.count(sql)); }
};

class SQLiteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("test.db"));
        m_db = std::make_unique<SQLiteDatabase>(m_path);
        m_db->exec("PRAGMA foreign_keys = ON");
        m_db->exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, DATA BLOB, N INTEGER)");
        m_cache = std::make_unique<StatementCache>(m_db.get());
        m_trace.attach(m_db->handle());
    }
    // The cache is destroyed before the database. Its destruction commits a pending transaction,
    // as DestructionCommitsThePendingTransaction shows, and that needs the connection still open.
    void TearDown() override
    {
        m_cache.reset();
        m_db.reset();
    }

    // Counts rows as another connection sees them: only committed rows.
    int committedRowCount(const char* table = "T")
    {
        // A second connection of its own sees only what the main connection has committed.
        SQLiteDatabase other(m_path);
        auto statement
            = other.prepareStmt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        SQLiteStatementWrapper select(std::move(statement));
        // If no row comes back, the result is -1.
        return select.nextRow() ? int(select.readInt64()) : -1;
    }

    void insertRow(qint64 id)
    {
        // The cache keys statements on the address of the text, so a static array makes every call
        // reuse one cached statement.
        static constexpr char kInsert[] = "INSERT INTO T VALUES (?, ?, ?, ?)";
        SQLiteStatementWrapper insert(m_cache->statement(kInsert));
        // Each bind fills the next ? in order: id, NAME, DATA, N.
        insert.bind(id).bind(QStringLiteral("n")).bind(QByteArray("d")).bind(qint32(1));
        insert.exec();
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<SQLiteDatabase> m_db;
    std::unique_ptr<StatementCache> m_cache;
    StatementTrace m_trace;
};

} // namespace

TEST_F(SQLiteFixture, FailuresCarryLocationAndSqliteText)
{
    // SQLite does not create missing folders, so opening this path fails with SQLITE_CANTOPEN.
    const QString missingFolderPath = m_dir.filePath(QStringLiteral("missing/folder/x.db"));
    struct Case
    {
        const char* name;
        std::function<void()> fn;
        QString location;
        QString message;
    };
    // Locations are compared as exact texts. An empty or comment-only SQL text yields no
    // statement, which the layer reports with its own message. exec throws with an empty message
    // when the statement gives a row. SELECT 1 has no parameters, so every bind is out of range.
    const std::vector<Case> cases = {
        { "open in a missing folder", [&] { SQLiteDatabase db(missingFolderPath); },
            "SQLiteDatabase::SQLiteDatabase:35", errstr(SQLITE_CANTOPEN) + "; " + missingFolderPath },
        { "exec of bad SQL", [&] { m_db->exec("CREATE TABLEX"); }, "SQLiteDatabase::exec:74",
            errstr(SQLITE_ERROR) + "; CREATE TABLEX" },
        { "prepare of bad SQL", [&] { m_db->prepareStmt("SELECT FROM"); }, "SQLiteDatabase::prepareStmt:98",
            errstr(SQLITE_ERROR) + "; SELECT FROM" },
        { "prepare of an empty text", [&] { m_db->prepareStmt(""); }, "SQLiteDatabase::prepareStmt:102",
            "sqlStatement == nullptr; " },
        { "prepare of a comment only", [&] { m_db->prepareStmt("-- nothing"); },
            "SQLiteDatabase::prepareStmt:102", "sqlStatement == nullptr; -- nothing" },
        { "exec of a statement that gives a row",
            [&] {
                SQLiteStatementWrapper w(m_db->prepareStmt("SELECT 1"));
                w.exec();
            },
            "SQLiteStatement::exec:37", "" },
        { "bind blob out of range",
            [&] {
                SQLiteStatementWrapper w(m_db->prepareStmt("SELECT 1"));
                w.bind(QByteArray("x"));
            },
            "SQLiteStatement::bind:114", errstr(SQLITE_RANGE) },
        { "bind text out of range",
            [&] {
                SQLiteStatementWrapper w(m_db->prepareStmt("SELECT 1"));
                w.bind(QStringLiteral("x"));
            },
            "SQLiteStatement::bind:98", errstr(SQLITE_RANGE) },
        { "bind int out of range",
            [&] {
                SQLiteStatementWrapper w(m_db->prepareStmt("SELECT 1"));
                w.bind(qint32(1));
            },
            "SQLiteStatement::bind:72", errstr(SQLITE_RANGE) },
        { "bind int64 out of range",
            [&] {
                SQLiteStatementWrapper w(m_db->prepareStmt("SELECT 1"));
                w.bind(qint64(1));
            },
            "SQLiteStatement::bind:80", errstr(SQLITE_RANGE) },
        { "bind bool out of range",
            [&] {
                SQLiteStatementWrapper w(m_db->prepareStmt("SELECT 1"));
                w.bind(true);
            },
            "SQLiteStatement::bind:64", errstr(SQLITE_RANGE) },
        { "primary key violation",
            [&] {
                insertRow(7);
                insertRow(7);
            },
            "SQLiteStatement::exec:37", errstr(SQLITE_CONSTRAINT) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // expectThrow returns the caught exception's location and message as a pair.
        const auto [location, message] = expectThrow(c.fn);
        EXPECT_EQ(location, c.location);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(SQLiteFixture, ExceptionTextForm)
{
    const DataLayerException e(QStringLiteral("SQLiteDatabase::exec:74"), QStringLiteral("boom"));
    // The text form is the class name, then " at " with the location, then " - " with the message.
    EXPECT_EQ(e.toString(), QStringLiteral("DataLayerException at SQLiteDatabase::exec:74 - boom"));
}

TEST_F(SQLiteFixture, EmptyValuesAreNotNullAndNullReadsAsEmpty)
{
    static constexpr char kInsert[] = "INSERT INTO T VALUES (?, ?, ?, ?)";
    {
        SQLiteStatementWrapper insert(m_cache->statement(kInsert));
        // A null QString and an empty QByteArray are stored as empty text and an empty blob, not
        // as NULL; the typeof columns below check this.
        insert.bind(qint64(1)).bind(QString()).bind(QByteArray()).bind(qint32(0));
        insert.exec();
    }
    m_db->exec("INSERT INTO T VALUES (2, NULL, NULL, NULL)");

    static constexpr char kTypes[] = "SELECT typeof(NAME), typeof(DATA), NAME, DATA, N FROM T ORDER BY ID";
    SQLiteStatementWrapper select(m_cache->statement(kTypes));
    ASSERT_TRUE(select.nextRow());
    // Each read takes the next column of the row, so the calls must follow the SELECT's column
    // order.
    EXPECT_EQ(select.readString(), QStringLiteral("text"));
    EXPECT_EQ(select.readString(), QStringLiteral("blob"));
    EXPECT_TRUE(select.readString().isEmpty());
    EXPECT_TRUE(select.readByteArray().isEmpty());
    EXPECT_EQ(select.readInt(), 0);
    ASSERT_TRUE(select.nextRow());
    // NULL reads back as an empty string, an empty array, or false for a bool.
    EXPECT_EQ(select.readString(), QStringLiteral("null"));
    EXPECT_EQ(select.readString(), QStringLiteral("null"));
    EXPECT_TRUE(select.readString().isEmpty());
    EXPECT_TRUE(select.readByteArray().isEmpty());
    EXPECT_FALSE(select.readBool());
    EXPECT_FALSE(select.nextRow());
}

TEST_F(SQLiteFixture, ValuesRoundTrip)
{
    static constexpr char kInsert[] = "INSERT INTO T VALUES (?, ?, ?, ?)";
    // Non-ASCII text checks that UTF-8 round trips.
    const QString text = QStringLiteral("Grüße \u4e16\u754c");
    // Zero bytes inside the blob must be kept, so the length is given explicitly.
    const QByteArray blob("\x00\x01\xff\x00", 4);
    {
        SQLiteStatementWrapper insert(m_cache->statement(kInsert));
        // The largest qint64 checks that IDs are stored as full 64-bit values. The bool goes into
        // the integer column N.
        insert.bind(qint64(0x7fffffffffffffffLL)).bind(text).bind(blob).bind(true);
        insert.exec();
    }
    static constexpr char kSelect[] = "SELECT ID, NAME, DATA, N FROM T";
    SQLiteStatementWrapper select(m_cache->statement(kSelect));
    ASSERT_TRUE(select.nextRow());
    EXPECT_EQ(select.readInt64(), 0x7fffffffffffffffLL);
    EXPECT_EQ(select.readString(), text);
    EXPECT_EQ(select.readByteArray(), blob);
    EXPECT_TRUE(select.readBool());
}

TEST_F(SQLiteFixture, StatementsAreCachedByTextAddress)
{
    static constexpr char kA[] = "SELECT 1";
    // The text is equal to kA's but lives in a separate array at another address, so it gets a
    // statement of its own.
    static constexpr char kB[] = "SELECT 1";
    SQLiteStatement* a = m_cache->statement(kA);
    EXPECT_EQ(m_cache->statement(kA), a);
    EXPECT_NE(m_cache->statement(kB), a);
}

TEST_F(SQLiteFixture, OneTransactionPerEventLoopTurn)
{
    // The first write of the turn begins a transaction, and the second joins it.
    insertRow(1);
    insertRow(2);
    EXPECT_EQ(m_trace.count("BEGIN TRANSACTION"), 1);
    EXPECT_EQ(m_trace.count("COMMIT"), 0);
    // The rows stay invisible to other connections until the turn ends.
    EXPECT_EQ(committedRowCount(), 0);

    // Returning to the event loop ends the turn, and the pending transaction commits.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_trace.count("COMMIT"), 1);
    EXPECT_EQ(committedRowCount(), 2);

    // The next turn's write begins a transaction of its own.
    insertRow(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_trace.count("BEGIN TRANSACTION"), 2);
    EXPECT_EQ(m_trace.count("COMMIT"), 2);
}

TEST_F(SQLiteFixture, ReadsOpenNoTransactionButLowerCaseSelectDoes)
{
    // A statement beginning with "SELECT" counts as a read and starts no transaction.
    static constexpr char kRead[] = "SELECT COUNT(*) FROM T";
    {
        SQLiteStatementWrapper select(m_cache->statement(kRead));
        ASSERT_TRUE(select.nextRow());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(m_trace.count("BEGIN TRANSACTION"), 0);
    EXPECT_EQ(m_trace.count("COMMIT"), 0);

    // The read check is case-sensitive, so this lower-case read is treated like a write and begins
    // a transaction.
    static constexpr char kLowerCase[] = "select COUNT(*) FROM T";
    {
        SQLiteStatementWrapper select(m_cache->statement(kLowerCase));
        ASSERT_TRUE(select.nextRow());
    }
    EXPECT_EQ(m_trace.count("BEGIN TRANSACTION"), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_trace.count("COMMIT"), 1);
}

TEST_F(SQLiteFixture, DirectExecBypassesTheTransaction)
{
    // exec on the database bypasses the cache and its transaction. The row is committed at once in
    // autocommit mode.
    m_db->exec("INSERT INTO T VALUES (1, 'a', X'00', 1)");
    EXPECT_EQ(m_trace.count("BEGIN TRANSACTION"), 0);
    EXPECT_EQ(committedRowCount(), 1);
}

TEST_F(SQLiteFixture, FailedStatementKeepsEarlierWritesOfTheTurn)
{
    insertRow(1);
    // The duplicate key fails, but the open transaction and row 1 stay.
    const auto [location, message] = expectThrow([&] { insertRow(1); });
    EXPECT_EQ(location, QStringLiteral("SQLiteStatement::exec:37"));
    // The cached statement is usable again after the failure.
    insertRow(2);
    QCoreApplication::processEvents();
    // Both rows, 1 and 2, are committed together.
    EXPECT_EQ(committedRowCount(), 2);
}

TEST_F(SQLiteFixture, DestructionCommitsThePendingTransaction)
{
    insertRow(1);
    // Destroying the cache commits the pending transaction without an event loop turn.
    m_cache.reset();
    EXPECT_EQ(m_trace.count("COMMIT"), 1);
    EXPECT_EQ(committedRowCount(), 1);
}

TEST_F(SQLiteFixture, FailedCommitRollsTheWholeTurnBackAndSaysSo)
{
    // A deferred foreign key makes COMMIT itself fail while the row lacks its
    // parent.
    m_db->exec("CREATE TABLE P (ID INTEGER PRIMARY KEY)");
    // A deferred foreign key is checked only at COMMIT, so the statements succeed and the commit
    // itself fails.
    m_db->exec("CREATE TABLE C (ID INTEGER PRIMARY KEY, P_ID INTEGER REFERENCES P(ID) "
               "DEFERRABLE INITIALLY DEFERRED)");
    static constexpr char kInsertChild[] = "INSERT INTO C VALUES (1, 5)";
    // Each turnCommitted signal appends its success flag, so the test sees how many turns ended
    // and how each ended.
    QList<bool> ended;
    QObject::connect(m_cache->transactionAutomator(), &TransactionAutomator::turnCommitted,
        [&](bool succeeded) { ended.append(succeeded); });
    LogCapture log;
    struct Case
    {
        const char* how;
        std::function<bool()> endTurn;
    };
    // The turn is ended in two ways: by an explicit commitTurn, which returns the result, or by
    // the event loop. In the second case the result is read from the last signal, with no signal
    // counting as failure.
    const std::vector<Case> cases = {
        { "committed on request", [&] { return m_cache->transactionAutomator()->commitTurn(); } },
        { "committed when control is back in the event loop",
            [&] {
                QCoreApplication::processEvents();
                return !ended.isEmpty() && ended.last();
            } },
    };
    for (const Case& c : cases) {
        ended.clear();
        log.clear();
        // A valid row in T and a child pointing at missing parent 5 are written in the same turn.
        insertRow(7);
        {
            SQLiteStatementWrapper insert(m_cache->statement(kInsertChild));
            insert.exec();
        }
        EXPECT_FALSE(c.endTurn()) << c.how;
        EXPECT_EQ(ended, QList<bool> { false }) << c.how;
        // One critical log line reports the failed commit.
        ASSERT_EQ(log.texts(QtCriticalMsg).size(), 1) << c.how;
        EXPECT_TRUE(
            log.texts(QtCriticalMsg).first().startsWith(QStringLiteral("Cannot commit transaction:")));
        // Nothing of the turn is kept, the good row neither: it was reported
        // as failed with the rest.
        EXPECT_TRUE(m_db->isAutocommit()) << c.how;
        EXPECT_EQ(committedRowCount("T"), 0) << c.how;
        EXPECT_EQ(committedRowCount("C"), 0) << c.how;
        // The ROLLBACK count adds up across cases: 1 after the first case and 2 after the second.
        EXPECT_EQ(m_trace.count("ROLLBACK"), int(&c - cases.data()) + 1) << c.how;
    }

    // The next turn starts afresh and commits.
    ended.clear();
    // Row 7 was rolled back both times, so this row is the only one in T once committed.
    insertRow(8);
    EXPECT_TRUE(m_cache->transactionAutomator()->commitTurn());
    EXPECT_EQ(ended, QList<bool> { true });
    EXPECT_EQ(committedRowCount("T"), 1);
    // A turn that wrote nothing has nothing to commit and says nothing.
    EXPECT_TRUE(m_cache->transactionAutomator()->commitTurn());
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, QList<bool> { true });
}

TEST_F(SQLiteFixture, IdCounterHandsOutIdsPerType)
{
    // Ids start at 1 for each entity type and are counted separately for each type.
    IdCounter counter(m_cache.get());
    EXPECT_EQ(counter.nextId(EntityType::User), 1);
    EXPECT_EQ(counter.nextId(EntityType::User), 2);
    EXPECT_EQ(counter.nextId(EntityType::Room), 1);
    EXPECT_EQ(counter.nextId(EntityType::User), 3);
    // Each type's row is read once; later ids cost an update alone.
    EXPECT_EQ(m_trace.count("SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = ?"), 2);
    EXPECT_EQ(m_trace.count("UPDATE ID_COUNTER SET NEXT_ENTITY_ID = ? WHERE ENTITY_TYPE = ?"), 2);
    // Committing lets the stored counters be checked.
    QCoreApplication::processEvents();

    // The rows are ordered by type code. Afterwards the first holds 4, the next User id after 1,
    // 2, 3, and the second holds 2, after the one Room id.
    static constexpr char kNext[] = "SELECT ENTITY_TYPE, NEXT_ENTITY_ID FROM ID_COUNTER ORDER BY ENTITY_TYPE";
    SQLiteStatementWrapper select(m_cache->statement(kNext));
    ASSERT_TRUE(select.nextRow());
    EXPECT_EQ(select.readInt(), 1);
    EXPECT_EQ(select.readInt64(), 4);
    ASSERT_TRUE(select.nextRow());
    EXPECT_EQ(select.readInt(), 2);
    EXPECT_EQ(select.readInt64(), 2);
    EXPECT_FALSE(select.nextRow());
}

TEST_F(SQLiteFixture, CreateIndexesNamesEachColumn)
{
    IdCounter counter(m_cache.get());
    DaoContext context(m_cache.get(), &counter);
    // Each column gets its own index named IDX_<table>_<column>. IF NOT EXISTS makes repeated
    // calls harmless.
    context.createIndexes(QStringLiteral("T"), { QStringLiteral("NAME"), QStringLiteral("N") });
    EXPECT_EQ(m_trace.count("CREATE INDEX IF NOT EXISTS IDX_T_NAME ON T(NAME)"), 1);
    EXPECT_EQ(m_trace.count("CREATE INDEX IF NOT EXISTS IDX_T_N ON T(N)"), 1);
}

// A reader's own connection beside the main one: never creates a file, never
// writes, sees only what the main connection committed (in either journal
// mode), and, while the main connection holds the write lock, waits until it
// is released or until its owner tells it to stop.
TEST_F(SQLiteFixture, ReadOnlyConnectionBesideTheMainOne)
{
    // The reader is given this flag; setting it makes a reader that is waiting on a lock give up.
    std::atomic_bool stop { false };
    const QString missing = m_dir.filePath(QStringLiteral("missing.db"));
    // Opening read-only throws on a missing file and leaves no file behind.
    EXPECT_EQ(expectThrow([&] { SQLiteDatabase::openReadOnly(missing, &stop); }).first,
        "SQLiteDatabase::SQLiteDatabase:35");
    EXPECT_FALSE(QFileInfo::exists(missing));

    const auto readCount = [&](SQLiteDatabase& reader) {
        SQLiteStatementWrapper select(reader.prepareStmt("SELECT COUNT(*) FROM T"));
        return select.nextRow() ? int(select.readInt64()) : -1;
    };
    // The same checks run in both journal modes. Each pass inserts one row and commits it, so the
    // second pass starts from a count of 1.
    for (const char* journalMode : { "PRAGMA journal_mode = DELETE", "PRAGMA journal_mode = WAL" }) {
        SCOPED_TRACE(journalMode);
        m_db->exec(journalMode);
        const std::unique_ptr<SQLiteDatabase> reader = SQLiteDatabase::openReadOnly(m_path, &stop);
        const int committed = readCount(*reader);
        // The id depends on the committed count so the passes never collide: 100 in the first
        // pass, 101 in the second.
        insertRow(100 + committed);
        EXPECT_EQ(readCount(*reader), committed) << "an open transaction of the main connection is not seen";
        QCoreApplication::processEvents();
        EXPECT_EQ(readCount(*reader), committed + 1);
        // The read-only connection rejects writes with SQLITE_READONLY.
        EXPECT_EQ(expectThrow([&] { reader->exec("DELETE FROM T"); }).second,
            errstr(SQLITE_READONLY) + "; DELETE FROM T");
    }

    // In DELETE mode an exclusive lock also blocks readers, which WAL mode would not do. That is
    // why the mode is switched back before the lock is taken.
    m_db->exec("PRAGMA journal_mode = DELETE");
    const std::unique_ptr<SQLiteDatabase> reader = SQLiteDatabase::openReadOnly(m_path, &stop);
    // A direct exec takes the write lock outside the layer's own transaction handling.
    m_db->exec("BEGIN EXCLUSIVE");
    // After 100 ms another thread sets the stop flag, and the blocked read then fails with
    // SQLITE_BUSY.
    std::thread release([&] {
        QThread::msleep(100);
        stop = true;
    });
    const QString message = expectThrow([&] { readCount(*reader); }).second;
    // The thread is joined before the flag is reset and the lock is released.
    release.join();
    EXPECT_TRUE(message.startsWith(errstr(SQLITE_BUSY))) << message.toStdString();
    // The flag is cleared so later reads wait normally.
    stop = false;
    m_db->exec("COMMIT");
    // The earlier passes committed rows 100 and 101, so at least one row is visible.
    EXPECT_GE(readCount(*reader), 1);
}
