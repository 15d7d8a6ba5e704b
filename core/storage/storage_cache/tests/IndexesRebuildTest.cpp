// The indexes rebuilt in one pass on a thread of their own after a start
// without the snapshot (every user's unread summary, every room's
// id-to-last-modified map) must equal what the per-user and per-room queries
// of the database give, also when messages are posted, edited, read and
// deleted and members come and go while the pass runs, in either journal
// mode.
#include "StorageCacheFixture.h"

#include "TextMessageDao.h"
#include "UserToRoomRelationDao.h"

#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <limits>
#include <random>

namespace storage_cache_test {
namespace {

enum class JournalMode
{
    Rollback,
    Wal
};

struct WorldCase
{
    const char* name;
    unsigned seed;
    JournalMode journalMode;
};

// A bound against a hang, not a measure of speed.
constexpr int kWaitLimitMillis = 60000;

class IndexesRebuildTest : public StorageCacheFixture, public ::testing::WithParamInterface<WorldCase>
{
protected:
    static constexpr qint64 kUsers = 24;
    static constexpr qint64 kRooms = 10;
    static constexpr qint64 kMessages = 400;

    void SetUp() override
    {
        StorageCacheFixture::SetUp();
        m_random.seed(GetParam().seed);
        if (GetParam().journalMode == JournalMode::Wal) {
            storageImpl().database()->exec("PRAGMA journal_mode = WAL");
        }
    }

    void TearDown() override
    {
        // A scan held up in the chunk hook must not keep the cache's
        // destruction waiting.
        m_abandon = true;
        StorageCacheFixture::TearDown();
    }

    qint64 pick(qint64 low, qint64 high)
    {
        return std::uniform_int_distribution<qint64>(low, high)(m_random);
    }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // Lets the event loop run until the turn's transaction is committed.
    void commit()
    {
        for (int i = 0; i < 100 && !storageImpl().database()->isAutocommit(); ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Users and rooms with random memberships (user kUsers is in no room,
    // room kRooms has no member), messages with random readers, members or
    // not, and some PROPERTIES blobs that do not parse or are missing, all
    // written past the cache as an earlier run would have left them.
    void buildWorld()
    {
        addUsersAndRooms(kUsers, kRooms);
        for (qint64 userId = 1; userId < kUsers; ++userId) {
            for (qint64 roomId = 1; roomId < kRooms; ++roomId) {
                if (chance(45)) {
                    join(userId, roomId);
                }
            }
        }
        for (qint64 id = 1; id <= kMessages; ++id) {
            database().textMessageDao()->insertTextMessage(randomMessage(id));
        }
        m_nextMessageId = kMessages + 1;
        const char* unreadableBlobs[] = { "X'FF00'", "X''", "NULL", "X'0400000012'" };
        for (qint64 id = 3; id <= kMessages; id += 17) {
            storageImpl().database()->exec(QStringLiteral("UPDATE TEXT_MESSAGE SET PROPERTIES = %1 WHERE "
                                                          "TEXT_MESSAGE_ID = %2")
                                               .arg(QLatin1String(unreadableBlobs[id % 4]))
                                               .arg(id));
        }
        commit();
    }

    TextMessage randomMessage(qint64 id)
    {
        QList<qint64> readers { -1 };
        for (qint64 userId = 1; userId <= kUsers; ++userId) {
            if (chance(60)) {
                readers.append(userId);
            }
        }
        const qint64 roomId = pick(1, kRooms);
        const qint64 parentId = id > 1 && chance(30) ? pick(1, id - 1) : 0;
        return message(id, pick(1, kUsers), roomId, parentId, TextMessageType::Regular, readers);
    }

    // Every user's summary and every room's map and checksum from the cache
    // against the database's per-user and per-room queries.
    void expectAsTheDatabase(const char* when)
    {
        for (qint64 userId = 1; userId <= kUsers; ++userId) {
            const UnreadTextMessagesSummary expected
                = database().textMessageDao()->unreadTextMessagesSummary(userId);
            const UnreadTextMessagesSummary cached
                = cache().textMessageDao()->unreadTextMessagesSummary(userId);
            EXPECT_EQ(cached, expected)
                << when << ", user " << userId << "\n cache: " << cached.toString().toStdString()
                << "\n database: " << expected.toString().toStdString();
        }
        for (qint64 roomId = 1; roomId <= kRooms; ++roomId) {
            EXPECT_EQ(cache().textMessageDao()->textMessageIdToLastModifiedMap(roomId).toMap(),
                database().textMessageDao()->textMessageIdToLastModifiedMap(roomId).toMap())
                << when << ", room " << roomId;
            EXPECT_EQ(cache().textMessageDao()->textMessageSummaryChecksum(roomId, 3),
                database().textMessageDao()->textMessageSummaryChecksum(roomId, 3))
                << when << ", room " << roomId;
        }
    }

    // Lets the event loop run until the rebuild handed its result over.
    bool waitForRebuild()
    {
        QDeadlineTimer deadline(kWaitLimitMillis);
        while (m_cache->isRebuildingIndexes() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return !m_cache->isRebuildingIndexes();
    }

    // One write through the cache as the engine makes them, or a read that
    // loads a user the per-user way while the rebuild runs.
    void randomChange()
    {
        TextMessageDao* messages = cache().textMessageDao();
        const qint64 anyId = pick(1, m_nextMessageId - 1);
        switch (pick(0, 9)) {
        case 0:
        case 1:
            messages->insertTextMessage(randomMessage(m_nextMessageId++));
            break;
        case 2: {
            // An edit: new readers (the editor's stamp alone, as an edit
            // leaves it), now and then another room.
            const TextMessage old = messages->textMessageByTextMessageId(anyId);
            if (!old.isNull()) {
                const qint64 roomId = chance(20) ? pick(1, kRooms) : old.roomId();
                messages->updateTextMessage(message(anyId, old.userId(), roomId, old.parentTextMessageId(),
                    TextMessageType::Regular, { pick(1, kUsers) }, 11, QStringLiteral("edited")));
            }
            break;
        }
        case 3:
            if (!messages->textMessageByTextMessageId(anyId).isNull()) {
                messages->deleteTextMessageByTextMessageId(anyId);
            }
            break;
        case 4:
            messages->setReadTimestamps({ anyId, pick(1, m_nextMessageId - 1) }, pick(1, kUsers), 9000);
            break;
        case 5:
            messages->markRoomAsRead(pick(1, kRooms), pick(1, kUsers), 9100);
            break;
        case 6:
            cache().userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                relation(pick(1, kUsers), pick(1, kRooms)));
            break;
        case 7:
            cache().userToRoomRelationDao()->deleteUserToRoomRelation(pick(1, kUsers), pick(1, kRooms));
            break;
        case 8:
            messages->unreadTextMessagesSummary(pick(1, kUsers));
            break;
        default:
            // Once a bulk delete, which spoils the pass under way: it starts
            // anew.
            if (!m_hasBulkDeleted && chance(20)) {
                m_hasBulkDeleted = true;
                messages->deleteTextMessagesByRoomIdAndIdRange(pick(1, kRooms),
                    EntityIdRange(pick(1, m_nextMessageId), std::numeric_limits<qint64>::max()));
            }
        }
    }

    std::mt19937_64 m_random;
    qint64 m_nextMessageId = 1;
    bool m_hasBulkDeleted = false;
    std::atomic_bool m_abandon { false };
};

TEST_P(IndexesRebuildTest, OnePassEqualsThePerUserQuery)
{
    buildWorld();
    int waiterCalls = 0;
    bool calledWhileRebuilding = false;
    QObject context;
    m_cache->startBackgroundRebuild();
    ASSERT_TRUE(m_cache->isRebuildingIndexes());
    for (int i = 0; i < 3; ++i) {
        m_cache->whenIndexesRebuilt(&context, [&] {
            ++waiterCalls;
            calledWhileRebuilding |= m_cache->isRebuildingIndexes();
        });
    }
    ASSERT_TRUE(waitForRebuild());
    // The waiters are released one per event-loop turn, behind what arrived
    // meanwhile, so they may need several turns after the pass.
    EXPECT_TRUE(halvet_test::waitUntil([&waiterCalls] { return waiterCalls >= 3; }, kWaitLimitMillis));
    EXPECT_EQ(waiterCalls, 3);
    EXPECT_FALSE(calledWhileRebuilding);

    counter().reset();
    expectAsTheDatabase("after the rebuild");
    // One pass for everybody: no user and no room was asked of the database.
    EXPECT_EQ(counter().calls("unreadTextMessagesSummary"), 0);
    EXPECT_EQ(counter().calls("textMessageIdToLastModifiedMap"), 0);
    // A user the pass did not know (no row, no relation) is asked for.
    EXPECT_EQ(cache().textMessageDao()->unreadTextMessagesSummary(kUsers + 1),
        UnreadTextMessagesSummary(kUsers + 1, {}));
    EXPECT_EQ(counter().calls("unreadTextMessagesSummary"), 1);

    // The snapshot of the next shut-down holds every user.
    restart();
    counter().reset();
    expectAsTheDatabase("after a restart with the snapshot");
    EXPECT_EQ(counter().calls("unreadTextMessagesSummary"), 0);
}

TEST_P(IndexesRebuildTest, WritesMadeWhileThePassRunsReachTheSummaries)
{
    // Marking unparsable rows as read is refused with a line each.
    LogCapture log;
    buildWorld();
    // The pass reads a few rows at a time and waits after each chunk until
    // the main thread has made a few writes, committed or still open.
    QSemaphore chunkRead;
    QSemaphore writesMade;
    m_cache->setRebuildScanChunks(7, [&] {
        chunkRead.release();
        while (!writesMade.tryAcquire(1, 20)) {
            if (m_abandon) {
                return;
            }
        }
    });
    m_cache->rebuildIndexes();
    QDeadlineTimer deadline(kWaitLimitMillis);
    int chunks = 0;
    while (m_cache->isRebuildingIndexes() && !deadline.hasExpired()) {
        if (chunkRead.tryAcquire(1, 5)) {
            ++chunks;
            for (int i = pick(0, 4); i > 0; --i) {
                randomChange();
            }
            if (chance(50)) {
                commit();
            }
            writesMade.release();
        }
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(m_cache->isRebuildingIndexes());
    EXPECT_GT(chunks, 10);
    commit();
    expectAsTheDatabase("after writes during the rebuild");
}

INSTANTIATE_TEST_SUITE_P(Worlds, IndexesRebuildTest,
    ::testing::Values(WorldCase { "Rollback1", 1, JournalMode::Rollback },
        WorldCase { "Rollback2", 2, JournalMode::Rollback }, WorldCase { "Wal3", 3, JournalMode::Wal },
        WorldCase { "Wal4", 4, JournalMode::Wal }),
    [](const ::testing::TestParamInfo<WorldCase>& info) { return std::string(info.param.name); });

class IndexesRebuildStartTest : public StorageCacheFixture
{
protected:
    bool waitForRebuild()
    {
        QDeadlineTimer deadline(kWaitLimitMillis);
        while (m_cache->isRebuildingIndexes() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return !m_cache->isRebuildingIndexes();
    }
    void addReadersWorld()
    {
        addUsersAndRooms(2, 1);
        join(1, 1);
        join(2, 1);
        database().textMessageDao()->insertTextMessage(message(1, 1, 1));
        QCoreApplication::processEvents();
    }
};

// Only a start that found no usable snapshot rebuilds.
TEST_F(IndexesRebuildStartTest, RebuildsOnlyWithoutALoadedSnapshot)
{
    addReadersWorld();
    m_cache->startBackgroundRebuild();
    EXPECT_TRUE(m_cache->isRebuildingIndexes()) << "a new database has no snapshot";
    ASSERT_TRUE(waitForRebuild());

    restart();
    m_cache->startBackgroundRebuild();
    EXPECT_FALSE(m_cache->isRebuildingIndexes()) << "the snapshot was loaded";
    // Nothing to wait for: a waiting reader is answered at once.
    bool called = false;
    QObject context;
    m_cache->whenIndexesRebuilt(&context, [&] { called = true; });
    EXPECT_TRUE(called);

    m_cache.reset();
    {
        // Any write after the shut-down deletes the snapshot.
        const auto storage = storage_test::openStorageOnTemplateCopy(m_path);
        storage->userDao()->insertOrReplaceUser(user(3));
    }
    open();
    m_cache->startBackgroundRebuild();
    EXPECT_TRUE(m_cache->isRebuildingIndexes()) << "the snapshot was deleted";
    ASSERT_TRUE(waitForRebuild());
    EXPECT_EQ(cache().textMessageDao()->unreadTextMessagesSummary(2).unreadCountInRoom(1), 1);
}

// The database keeps a write-ahead log, so the main connection holding the
// write lock does not hold the pass up: it finishes while the transaction
// stays open, with what was committed before. Ending the cache while a pass
// runs beside an open write transaction does not wait for either.
TEST_F(IndexesRebuildStartTest, APassRunsBesideTheWriteLockAndEndsWithTheCache)
{
    addReadersWorld();
    storageImpl().database()->exec("BEGIN EXCLUSIVE");
    m_cache->rebuildIndexes();
    ASSERT_TRUE(waitForRebuild());
    EXPECT_FALSE(m_cache->isRebuildingIndexes());
    storageImpl().database()->exec("COMMIT");
    counter().reset();
    EXPECT_EQ(cache().textMessageDao()->unreadTextMessagesSummary(2).unreadCountInRoom(1), 1);
    EXPECT_EQ(counter().calls("unreadTextMessagesSummary"), 0);

    // The pass is stopped; the storage then commits the open transaction.
    // A hang here is the fault.
    storageImpl().database()->exec("BEGIN EXCLUSIVE");
    m_cache->rebuildIndexes();
    m_cache.reset();
    open();
    EXPECT_EQ(cache().textMessageDao()->unreadTextMessagesSummary(2).unreadCountInRoom(1), 1);
}

// A pass spoilt by a clear or a bulk delete starts anew, and the new pass
// must read what the caches have seen: writes of the turn still open when it
// starts are neither journaled for it nor, on its own connection, visible to
// it. The outcome of the first pass is delivered here without turning the
// event loop, so the turn's commit cannot slip in before the new pass reads.
TEST_F(IndexesRebuildStartTest, APassStartedAnewSeesTheWritesOfTheOpenTurn)
{
    struct Case
    {
        const char* name;
        std::function<void(Storage&)> spoil;
    };
    const Case cases[] = {
        { "a clear, then a new message",
            [](Storage& cache) {
                cache.clearCache();
                cache.textMessageDao()->insertTextMessage(message(3, 1, 1));
            } },
        { "a bulk delete",
            [](Storage& cache) {
                cache.textMessageDao()->deleteTextMessagesByRoomIdAndIdRange(
                    1, EntityIdRange(2, std::numeric_limits<qint64>::max()));
            } },
    };
    addReadersWorld();
    database().textMessageDao()->insertTextMessage(message(2, 1, 1));
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_cache->rebuildIndexes();
        c.spoil(cache());
        ASSERT_FALSE(storageImpl().database()->isAutocommit()) << "the turn is still open";
        QDeadlineTimer deadline(kWaitLimitMillis);
        while (m_cache->isRebuildingIndexes() && !deadline.hasExpired()) {
            QCoreApplication::sendPostedEvents(m_cache.get(), QEvent::MetaCall);
            QThread::yieldCurrentThread();
        }
        ASSERT_FALSE(m_cache->isRebuildingIndexes());
        QCoreApplication::processEvents();
        ASSERT_TRUE(storageImpl().database()->isAutocommit());
        for (qint64 userId : { 1, 2 }) {
            const UnreadTextMessagesSummary expected
                = database().textMessageDao()->unreadTextMessagesSummary(userId);
            const UnreadTextMessagesSummary cached
                = cache().textMessageDao()->unreadTextMessagesSummary(userId);
            EXPECT_EQ(cached, expected)
                << "user " << userId << "\n cache: " << cached.toString().toStdString()
                << "\n database: " << expected.toString().toStdString();
        }
        EXPECT_EQ(cache().textMessageDao()->textMessageIdToLastModifiedMap(1).toMap(),
            database().textMessageDao()->textMessageIdToLastModifiedMap(1).toMap());
    }
}

// A pass that cannot read the file ends with one critical line; the waiting
// readers are called and take the per-user query.
TEST_F(IndexesRebuildStartTest, APassThatCannotOpenTheFileLeavesThePerUserQuery)
{
    addReadersWorld();
    LogCapture log;
    // The storage keeps the open file; a second connection finds no file.
    ASSERT_TRUE(QFile::remove(m_path));
    bool called = false;
    QObject context;
    m_cache->rebuildIndexes();
    m_cache->whenIndexesRebuilt(&context, [&] { called = true; });
    ASSERT_TRUE(waitForRebuild());
    QCoreApplication::processEvents();
    EXPECT_TRUE(called);
    QStringList critical = log.texts(QtCriticalMsg);
    // The checkpoint thread opens a connection of its own when the storage
    // starts; if that comes after the removal, it finds no file either.
    critical.removeIf(
        [](const QString& line) { return line.startsWith("Cannot open the database for checkpoints:"); });
    ASSERT_EQ(critical.size(), 1) << critical.join('\n').toStdString();
    EXPECT_TRUE(critical.first().startsWith("Cannot rebuild text message indexes: "))
        << critical.first().toStdString();
    counter().reset();
    EXPECT_EQ(cache().textMessageDao()->unreadTextMessagesSummary(2).unreadCountInRoom(1), 1);
    EXPECT_EQ(counter().calls("unreadTextMessagesSummary"), 1);
}

} // namespace
} // namespace storage_cache_test
