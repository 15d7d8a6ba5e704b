// Deletions too large for one event-loop turn: a room's deletion, a history
// clear and a user's deletion announce what the engine always announced,
// in the same order, while their rows go in later turns; a room being
// deleted reads as gone from the start; a stop or a crash in the middle is
// finished by the next start.
#include "AttachmentEngine.h"
#include "CascadeTestSupport.h"
#include "LocalDataItemDao.h"
#include "LogCapture.h"
#include "RoomEngine.h"
#include "TestTimeLimit.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/BackgroundDeleter.h"
#include "impl/PendingDeletion.h"
#include "serialization/ArgList.h"
#include "sqlite/SQLiteStatement.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <limits>

namespace engine_test {
namespace {

// Users 1, 2, 3 and the administrator 9. Public room 10 (members 1, 2):
// main-thread 101 (1, t=1000) with comment 102 (2); 103 (2, t=2000) with
// comment 104 (1); 105 (2, t=3000); 106 (1, t=4000). Private room 20 (1
// and 3): 201 (1), 202 (3). Public room 30 (1, 2, 3): 301 (1) with comment
// 302 (3); 303 (2). Attachments with both tasks: 1001 on 104, 1002 on 201,
// 1003 on 301. User 1 has a picture.
class BackgroundDeletionTest : public CascadeFixture
{
protected:
    void SetUp() override
    {
        CascadeFixture::SetUp();
        populate();
    }
    // The world above, over the open engine's database.
    void populate()
    {
        for (const qint64 userId : { 1, 2, 3 }) {
            addUser(userId);
        }
        addUser(9, true);
        addRoom(10);
        addRoom(20, RoomType::Private);
        addRoom(30);
        for (const auto& [userId, roomId] :
            { std::pair { 1, 10 }, { 2, 10 }, { 1, 20 }, { 3, 20 }, { 1, 30 }, { 2, 30 }, { 3, 30 } }) {
            addMember(userId, roomId);
        }
        addMessage(101, 1, 10, 0, 1000);
        addMessage(102, 2, 10, 101, 1100);
        addMessage(103, 2, 10, 0, 2000);
        addMessage(104, 1, 10, 103, 2100);
        addMessage(105, 2, 10, 0, 3000);
        addMessage(106, 1, 10, 0, 4000);
        addMessage(201, 1, 20);
        addMessage(202, 3, 20);
        addMessage(301, 1, 30);
        addMessage(302, 3, 30, 301);
        addMessage(303, 2, 30);
        addAttachment(1001, 104, 10);
        addAttachment(1002, 201, 20);
        addAttachment(1003, 301, 30);
        addPicture(1);
        // One message per turn: the smallest world spreads over many turns.
        slowDown();
    }

    engine_impl::BackgroundDeleter* deleter() { return m_engine->backgroundDeleter(); }
    void slowDown()
    {
        deleter()->setSliceMillis(0);
        deleter()->setMaxPiece(1);
    }

    // Runs the event loop until no deletion is left; false when that takes
    // longer than a minute.
    bool finishDeletions()
    {
        QElapsedTimer clock;
        clock.start();
        while (deleter()->isBusy()) {
            if (clock.elapsed() > 60000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return m_engine->commitTurn();
    }
    // Runs one pass of the event loop (a slice), and commits it.
    void oneTurn()
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_engine->commitTurn());
    }

    // What the database holds, read beside the engine.
    QList<qint64> storedMessageIds()
    {
        return m_sqliteStorage->textMessageDao()->allTextMessageIds().toList();
    }
    QList<qint64> storedRoomIds() { return m_sqliteStorage->roomDao()->selectAllRooms().roomIds().toList(); }
    QList<qint64> storedAttachmentIds()
    {
        QList<qint64> ids;
        for (const qint64 id : { 1001, 1002, 1003 }) {
            if (!m_sqliteStorage->attachmentDao()->selectAttachmentByAttachmentId(id).isNull()) {
                ids.append(id);
            }
        }
        return ids;
    }
    qsizetype pendingDeletionItems()
    {
        return m_sqliteStorage->localDataItemDao()
            ->selectLocalDataItemsByDataType(LocalDataItemDataType::PendingDeletion, -1)
            .size();
    }

    // The database as a crash right now would leave it: what the last
    // commit holds, nothing the engine would still write at a stop. Opened
    // in its place.
    void crashAndRestart()
    {
        ASSERT_TRUE(m_engine->commitTurn());
        const QString database = QDir(m_dir.path()).filePath(QStringLiteral("halvet_server_database_v9.db"));
        const QString copy = QDir(m_dir.path()).filePath(QStringLiteral("crashed.db"));
        m_sqliteStorage->database()->exec(QStringLiteral("VACUUM INTO '%1'").arg(copy));
        close();
        for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
            QFile::remove(database + suffix);
        }
        ASSERT_TRUE(QFile::rename(copy, database));
        open();
        slowDown();
    }
    void stopAndRestart()
    {
        reopen();
        slowDown();
    }

    RoomEngine* rooms() { return m_engine->roomEngine(); }
};

struct Deletion
{
    const char* name;
    std::function<void(Engine*)> start;
    // What the request's turn announces, and what the last turn adds.
    QStringList eventsAtOnce;
    QStringList eventsAtTheEnd;
    // What is left afterwards.
    QList<qint64> messageIds;
    QList<qint64> roomIds;
    QList<qint64> attachmentIds;
};

QList<Deletion> deletions()
{
    return {
        { "room", [](Engine* engine) { engine->roomEngine()->deleteRoom(10); },
            { "upload task deleted 1001", "download task deleted 1001",
                "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=10, m_usersToNotify={1,2}]",
                "UserToRoomRelationDeletedEngineEvent[m_userId=2, m_roomId=10, m_usersToNotify={1,2}]",
                "RoomDeletedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=1, "
                "m_usersToNotify={1,2}]" },
            {}, { 201, 202, 301, 302, 303 }, { 20, 30 }, { 1002, 1003 } },
        // Main-thread 103 and 105 were written inside the period; 104 goes
        // first as 103's comment.
        { "history",
            [](Engine* engine) { engine->roomEngine()->clearChatHistory(10, TimeRange(1500, 3500)); },
            { "upload task deleted 1001", "download task deleted 1001" },
            { "ChatHistoryClearedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=1, "
              "m_usersToNotify={1,2}]" },
            { 101, 102, 106, 201, 202, 301, 302, 303 }, { 10, 20, 30 }, { 1002, 1003 } },
        // User 1's messages go; comment 302 under his 301 stays, and so do
        // the other users' messages, but not those of his private room.
        { "user", [](Engine* engine) { engine->userEngine()->deleteUser(1); }, {},
            { "upload task deleted 1001", "download task deleted 1001", "upload task deleted 1002",
                "download task deleted 1002", "upload task deleted 1003", "download task deleted 1003",
                "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=20, m_usersToNotify={1,3}]",
                "UserToRoomRelationDeletedEngineEvent[m_userId=3, m_roomId=20, m_usersToNotify={1,3}]",
                "RoomDeletedEngineEvent[m_roomId=20, m_deletedAttachmentIds.size()=0, m_usersToNotify={1,3}]",
                "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=10, m_usersToNotify={1,2,3}]",
                "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=30, m_usersToNotify={1,2,3}]",
                "UserPictureDeletedEngineEvent[m_userId=1]",
                "UserDeletedEngineEvent[m_userId=1, m_deletedAttachmentIds.size()=3, "
                "m_usersToNotify={1,2,3,9}]" },
            { 102, 103, 105, 302, 303 }, { 10, 30 }, {} },
    };
}

TEST_F(BackgroundDeletionTest, EachDeletionAnnouncesAsBeforeAndItsRowsGoInLaterTurns)
{
    for (const Deletion& deletion : deletions()) {
        SCOPED_TRACE(deletion.name);
        openEmpty();
        populate();
        const QList<qint64> before = storedMessageIds();

        LogCapture log;
        deletion.start(engine());
        EXPECT_EQ(eventDigests(recorder()), deletion.eventsAtOnce);
        // The request's turn did one piece: most rows are still there.
        ASSERT_TRUE(m_engine->commitTurn());
        EXPECT_GE(storedMessageIds().size(), before.size() - 1);
        EXPECT_EQ(pendingDeletionItems(), 1);

        ASSERT_TRUE(finishDeletions());
        EXPECT_EQ(eventDigests(recorder()), deletion.eventsAtOnce + deletion.eventsAtTheEnd);
        EXPECT_EQ(storedMessageIds(), deletion.messageIds);
        EXPECT_EQ(storedRoomIds(), deletion.roomIds);
        EXPECT_EQ(storedAttachmentIds(), deletion.attachmentIds);
        EXPECT_EQ(pendingDeletionItems(), 0);
        EXPECT_EQ(taskCount(), 2 * deletion.attachmentIds.size());
        EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty()) << log.texts(QtCriticalMsg).join('\n').toStdString();
    }
}

// Deletions sent one after another: while one is under way, the next ones
// wait behind it and take no piece in their requests' turns (each such
// piece would hold every request queued behind them), and all finish.
TEST_F(BackgroundDeletionTest, DeletionsStartedWhileOneRunsWaitBehindIt)
{
    rooms()->deleteRoom(10);
    ASSERT_TRUE(m_engine->commitTurn());
    ASSERT_TRUE(deleter()->isBusy());
    const QList<qint64> before = storedMessageIds();

    rooms()->deleteRoom(30);
    rooms()->clearChatHistory(20, TimeRange(0, std::numeric_limits<qint64>::max()));
    ASSERT_TRUE(m_engine->commitTurn());
    EXPECT_EQ(storedMessageIds(), before);
    EXPECT_EQ(pendingDeletionItems(), 3);

    ASSERT_TRUE(finishDeletions());
    EXPECT_EQ(storedRoomIds(), QList<qint64> { 20 });
    EXPECT_EQ(storedMessageIds(), QList<qint64> {});
    EXPECT_EQ(pendingDeletionItems(), 0);
}

// Stopped or crashed after a turn of work: the next start hides the room
// again before anyone can ask for it, finishes the job, and announces what
// was still to announce; nothing deleted comes back.
TEST_F(BackgroundDeletionTest, AStopOrACrashInTheMiddleIsFinishedByTheNextStart)
{
    for (const bool crash : { false, true }) {
        for (const Deletion& deletion : deletions()) {
            SCOPED_TRACE(std::string(deletion.name) + (crash ? " after a crash" : " after a stop"));
            openEmpty();
            populate();
            deletion.start(engine());
            oneTurn();
            oneTurn();
            const qsizetype leftBefore = storedMessageIds().size();
            crash ? crashAndRestart() : stopAndRestart();
            EXPECT_EQ(storedMessageIds().size(), leftBefore) << "nothing came back";
            if (QByteArrayView(deletion.name) == "room") {
                EXPECT_TRUE(rooms()->roomById(10).isNull());
                EXPECT_FALSE(rooms()->allRooms().roomIds().contains(10));
            }
            ASSERT_TRUE(finishDeletions());
            EXPECT_EQ(storedMessageIds(), deletion.messageIds);
            EXPECT_EQ(storedRoomIds(), deletion.roomIds);
            EXPECT_EQ(storedAttachmentIds(), deletion.attachmentIds);
            EXPECT_EQ(pendingDeletionItems(), 0);
            if (!deletion.eventsAtTheEnd.isEmpty()) {
                // Announced once, by the start that finished the job, with
                // every attachment the job deleted before and after it.
                ASSERT_FALSE(recorder().texts().isEmpty());
                EXPECT_EQ(recorder().texts().constLast(), deletion.eventsAtTheEnd.constLast());
            }
        }
    }
}

// Between the announcement and the last row, the room and each of its
// messages read as gone, take nothing new, and count in nobody's unread
// messages.
TEST_F(BackgroundDeletionTest, ARoomBeingDeletedIsGoneForReadersAndWriters)
{
    EXPECT_FALSE(
        engine()->textMessageEngine()->unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().isEmpty());
    rooms()->deleteRoom(10);
    ASSERT_FALSE(storedMessageIds().isEmpty());
    ASSERT_TRUE(storedRoomIds().contains(10));

    EXPECT_TRUE(rooms()->roomById(10).isNull());
    EXPECT_FALSE(rooms()->allRooms().roomIds().contains(10));
    EXPECT_FALSE(rooms()->roomsByRoomIds({ 10, 30 }).roomIds().contains(10));
    EXPECT_TRUE(engine()->textMessageEngine()->textMessageByTextMessageId(105).isNull());
    for (const qint64 userId : { 1, 2 }) {
        EXPECT_FALSE(engine()
                         ->textMessageEngine()
                         ->unreadTextMessagesSummary(userId)
                         .roomIdToUnreadTextMessageIds()
                         .contains(10));
    }

    LogCapture log;
    const qint64 refusedId = engine()->textMessageEngine()->createTextMessage(2, 10, 0,
        TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("late"), TextMessageProperties());
    engine()->userToRoomRelationEngine()->createUserToRoomRelation(
        UserToRoomRelation(3, 10, UserToRoomRelationProperties()));
    rooms()->deleteRoom(10);
    rooms()->clearChatHistory(10, TimeRange(0, 10000));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(4, QStringLiteral("\"Room not found by roomId=10.\"")));
    EXPECT_TRUE(engine()->textMessageEngine()->textMessageByTextMessageId(refusedId).isNull());

    ASSERT_TRUE(finishDeletions());
    EXPECT_FALSE(storedRoomIds().contains(10));
    EXPECT_TRUE(rooms()->roomById(10).isNull());
}

// A clear takes its messages from the room's chart as it goes: a comment
// written meanwhile under a message of the period goes with it, a message
// written after the period stays.
TEST_F(BackgroundDeletionTest, AClearTakesTheCommentsWrittenWhileItRuns)
{
    rooms()->clearChatHistory(10, TimeRange(1500, 3500));
    oneTurn();
    TextMessageEngine* messages = engine()->textMessageEngine();
    const qint64 lateComment = messages->createTextMessage(1, 10, 105, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("c"), TextMessageProperties());
    const qint64 lateMessage = messages->createTextMessage(1, 10, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("m"), TextMessageProperties());
    ASSERT_FALSE(messages->textMessageByTextMessageId(lateComment).isNull());
    ASSERT_TRUE(finishDeletions());
    EXPECT_TRUE(messages->textMessageByTextMessageId(lateComment).isNull());
    EXPECT_FALSE(messages->textMessageByTextMessageId(lateMessage).isNull());
    EXPECT_FALSE(messages->textMessageByTextMessageId(106).isNull());
}

// A room deleted while its history is being cleared takes the rest of the
// history with it; what the clear had deleted is still announced, so the
// files of its attachments go too.
TEST_F(BackgroundDeletionTest, AClearOvertakenByTheRoomsDeletionAnnouncesWhatItDeleted)
{
    rooms()->clearChatHistory(10, TimeRange(1500, 3500));
    rooms()->deleteRoom(10);
    ASSERT_TRUE(finishDeletions());
    const QStringList digests = eventDigests(recorder());
    ASSERT_FALSE(digests.isEmpty());
    EXPECT_EQ(digests.constLast(),
        "ChatHistoryClearedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=1, m_usersToNotify={}]");
    EXPECT_EQ(
        digests.count(QStringLiteral("RoomDeletedEngineEvent[m_roomId=10, m_deletedAttachmentIds.size()=0, "
                                     "m_usersToNotify={1,2}]")),
        1);
    EXPECT_FALSE(storedRoomIds().contains(10));
}

// While a user's messages go, the user is still there and a second deletion
// (the status set twice) finds none; the first one ends as usual.
TEST_F(BackgroundDeletionTest, ASecondDeletionOfAUserBeingDeletedFindsNone)
{
    engine()->userEngine()->deleteUser(1);
    EXPECT_FALSE(engine()->userEngine()->userById(1).isNull());
    LogCapture log;
    engine()->userEngine()->deleteUser(1);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "\"User not found by userId=1.\"" });
    ASSERT_TRUE(finishDeletions());
    EXPECT_TRUE(engine()->userEngine()->userById(1).isNull());
    EXPECT_EQ(recorder().typeNames().count(QStringLiteral("UserDeletedEngineEvent")), 1);
}

// One attachment per message, one message per turn: each piece writes down
// the attachment it removed in a bounded number of bytes, where the whole
// list so far used to be written again (quadratic in the attachments). The
// job still ends with every attachment announced, also when a stop or a
// crash in the middle hands it to the next start, and leaves no item.
TEST_F(BackgroundDeletionTest, EachPieceWritesItsProgressInBoundedBytes)
{
    // Past two shares: the whole list written again would pass the bound
    // long before the end.
    constexpr qint64 kCount = 2 * engine_impl::PendingDeletionAttachments::kCapacity + 10;
    constexpr qint64 kBoundPerTurn = engine_impl::PendingDeletionAttachments::kCapacity * 8 + 256;
    // A turn and a commit per message, on a machine that may be busy.
    setTestTimeLimit(std::chrono::seconds(240));
    enum class Break
    {
        None,
        Stop,
        Crash
    };
    const auto clearHistory
        = [](Engine* engine) { engine->roomEngine()->clearChatHistory(40, TimeRange(0, 1000000)); };
    const auto deleteUser = [](Engine* engine) { engine->userEngine()->deleteUser(4); };
    const struct
    {
        const char* name;
        std::function<void(Engine*)> start;
        Break breakIn;
    } cases[] = {
        { "history", clearHistory, Break::None },
        { "history, crash", clearHistory, Break::Crash },
        { "user, stop", deleteUser, Break::Stop },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openEmpty();
        addUser(4);
        addRoom(40);
        addMember(4, 40);
        QList<qint64> attachmentIds;
        for (qint64 i = 0; i < kCount; ++i) {
            addMessage(40001 + i, 4, 40, 0, 1000 + i);
            addAttachment(50001 + i, 40001 + i, 40);
            attachmentIds.append(50001 + i);
        }
        ASSERT_TRUE(m_engine->commitTurn());
        slowDown();

        // The bytes each write of a pending deletion's items carries,
        // counted by the database itself.
        QList<qint64> announced;
        const auto watch = [&] {
            m_sqliteStorage->database()->exec(
                "CREATE TEMP TABLE IF NOT EXISTS item_writes (bytes INTEGER);"
                "CREATE TEMP TRIGGER IF NOT EXISTS count_item_writes AFTER INSERT ON "
                "main.LOCAL_DATA_ITEM "
                "WHEN NEW.DATA_TYPE = 3 BEGIN INSERT INTO item_writes VALUES (length(NEW.DATA)); "
                "END;");
            QObject::connect(deleter(), &engine_impl::BackgroundDeleter::chatHistoryCleared,
                [&announced](qint64, const QList<qint64>& ids) { announced = ids; });
            QObject::connect(deleter(), &engine_impl::BackgroundDeleter::userContentDeleted,
                [&announced](qint64, const QList<qint64>& ids, const QList<qint64>&) { announced = ids; });
        };
        const auto bytesWritten = [&] {
            qint64 bytes = -1;
            {
                const auto select = m_sqliteStorage->database()->prepareStmt(
                    "SELECT COALESCE(SUM(bytes), 0) FROM item_writes");
                if (select->nextRow())
                    bytes = select->readInt64(0);
            }
            m_sqliteStorage->database()->exec("DELETE FROM item_writes");
            return bytes;
        };
        watch();
        c.start(engine());
        ASSERT_TRUE(m_engine->commitTurn());
        qint64 mostPerTurn = bytesWritten();
        qint64 turns = 0;
        while (deleter()->isBusy()) {
            ASSERT_LT(++turns, 10 * kCount) << "no end";
            oneTurn();
            mostPerTurn = std::max(mostPerTurn, bytesWritten());
            if (turns == kCount / 2 && c.breakIn != Break::None) {
                c.breakIn == Break::Crash ? crashAndRestart() : stopAndRestart();
                watch();
            }
        }
        ASSERT_TRUE(m_engine->commitTurn());
        EXPECT_LE(mostPerTurn, kBoundPerTurn);
        EXPECT_EQ(announced, attachmentIds);
        for (const qint64 attachmentId : { attachmentIds.first(), attachmentIds.last() }) {
            EXPECT_FALSE(attachmentExists(attachmentId)) << attachmentId;
        }
        EXPECT_EQ(pendingDeletionItems(), 0);
    }
}

// A job written down by the earlier form, with every attachment removed so
// far in its own item, is taken up and finished with those attachments
// announced too.
TEST_F(BackgroundDeletionTest, AJobWrittenWithAllItsAttachmentsInItsItemIsFinished)
{
    engine_impl::PendingDeletion earlier;
    earlier.kind = engine_impl::PendingDeletion::Kind::UserContent;
    earlier.entityId = 1;
    earlier.usersToNotify = { 1, 2, 3, 9 };
    // Removed before the stop: their rows are gone already.
    earlier.deletedAttachmentIds = { 7001, 7002, 7003 };
    LocalDataItemDao* items = m_sqliteStorage->localDataItemDao();
    items->insertOrReplaceLocalDataItem(LocalDataItem(
        items->nextLocalDataItemId(), LocalDataItemDataType::PendingDeletion, earlier.toByteArray()));
    ASSERT_TRUE(m_engine->commitTurn());
    QList<qint64> announced;
    stopAndRestart();
    QObject::connect(deleter(), &engine_impl::BackgroundDeleter::userContentDeleted,
        [&](qint64, const QList<qint64>& ids, const QList<qint64>&) { announced = ids; });
    ASSERT_TRUE(finishDeletions());
    EXPECT_EQ(announced, (QList<qint64> { 1001, 1002, 1003, 7001, 7002, 7003 }));
    EXPECT_TRUE(engine()->userEngine()->userById(1).isNull());
    EXPECT_EQ(pendingDeletionItems(), 0);
}

// A pending deletion that cannot be read says nothing about what it was to
// delete: the start logs it and drops it (with the attachments kept for it),
// and takes up the others.
TEST_F(BackgroundDeletionTest, AnUnreadablePendingDeletionIsDroppedAtStart)
{
    rooms()->deleteRoom(10);
    ASSERT_TRUE(m_engine->commitTurn());
    const auto bytesOf = [](const QList<qint64>& numbers) {
        ArgList args;
        for (qint64 n : numbers) {
            args.append(n);
        }
        return args.toByteArray();
    };
    ArgList wrongKind;
    wrongKind.append(qint16(1));
    wrongKind.append(qint8(9));
    wrongKind.append(qint64(30));
    ArgList truncatedClear;
    truncatedClear.append(qint16(1));
    truncatedClear.append(qint8(2));
    truncatedClear.append(qint64(30));
    ArgList wrongVersion;
    wrongVersion.append(qint16(2));
    wrongVersion.append(qint8(1));
    wrongVersion.append(qint64(30));
    LocalDataItemDao* items = m_sqliteStorage->localDataItemDao();
    for (const QByteArray& bytes : { QByteArray(), QByteArray("\xff\x01", 2), bytesOf({ 1, 2, 3 }),
             wrongKind.toByteArray(), truncatedClear.toByteArray(), wrongVersion.toByteArray() }) {
        items->insertOrReplaceLocalDataItem(
            LocalDataItem(items->nextLocalDataItemId(), LocalDataItemDataType::PendingDeletion, bytes));
    }
    // Attachments of a deletion that is not there: nothing would end them.
    engine_impl::PendingDeletionAttachments orphan;
    orphan.deletionItemId = 999999;
    orphan.attachmentIds = { 7001 };
    items->insertOrReplaceLocalDataItem(LocalDataItem(
        items->nextLocalDataItemId(), LocalDataItemDataType::PendingDeletion, orphan.toByteArray()));
    LogCapture log;
    stopAndRestart();
    EXPECT_EQ(log.texts(QtCriticalMsg).size(), 7);
    EXPECT_TRUE(rooms()->roomById(10).isNull());
    ASSERT_TRUE(finishDeletions());
    EXPECT_EQ(pendingDeletionItems(), 0);
    EXPECT_EQ(storedRoomIds(), (QList<qint64> { 20, 30 }));
    EXPECT_EQ(storedMessageIds(), (QList<qint64> { 201, 202, 301, 302, 303 }));
}

} // namespace
} // namespace engine_test
