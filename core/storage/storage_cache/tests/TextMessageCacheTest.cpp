// The text-message cache: the write checks, the patches of its indexes, what
// it promises to answer without the database, and the faults it must not
// carry into memory.
#include "impl/TextMessageCache.h"
#include "StorageCacheFixture.h"

using namespace storage_cache_test;
using storage_cache_impl::TextMessageCache;
using storage_cache_impl::TextMessageHash;

namespace {

// Users 1..4; rooms 1..3; users 1, 2, 3 in room 1, user 1 in room 2.
// Messages 1..4 in room 1 (3 comments on 1), 5 in room 2, each read by its
// author only.
class TextMessageCacheTest : public StorageCacheFixture
{
protected:
    void SetUp() override
    {
        StorageCacheFixture::SetUp();
        addUsersAndRooms(4, 3);
        join(1, 1);
        join(2, 1);
        join(3, 1);
        join(1, 2);
        TextMessageDao* dao = database().textMessageDao();
        dao->insertTextMessage(message(1, 1, 1));
        dao->insertTextMessage(message(2, 2, 1));
        dao->insertTextMessage(message(3, 3, 1, 1));
        dao->insertTextMessage(message(4, 1, 1, 0, TextMessageType::Issue));
        dao->insertTextMessage(message(5, 1, 2));
        counter().reset();
    }

    TextMessageCache& messages() { return *static_cast<TextMessageCache*>(cache().textMessageDao()); }
    TextMessageDao& stored() { return *database().textMessageDao(); }
    int calls(const char* operation) const { return m_counting->counter().calls(QLatin1String(operation)); }

    // Every index read once, so that each is loaded, and the memberships
    // the unread summaries are patched from.
    void loadIndexes(qint64 roomId)
    {
        cache().userToRoomRelationDao()->selectAllUserToRoomRelations();
        messages().textMessageByTextMessageId(1);
        messages().textMessageIdToLastModifiedMap(roomId);
        messages().unreadTextMessagesSummary(1);
        messages().unreadTextMessagesSummary(2);
        messages().unreadTextMessagesSummary(4);
        messages().textMessageSummaryChecksum(roomId, 2);
        messages().userIdsByRoomId(roomId);
        messages().discussionChart(roomId);
        messages().issueChart(IssueChartFilter());
    }
    // Every index of the cache equals what the database computes.
    void expectIndexesMatchDatabase(qint64 roomId)
    {
        for (qint64 userId = 1; userId <= 4; ++userId) {
            EXPECT_EQ(
                messages().unreadTextMessagesSummary(userId), stored().unreadTextMessagesSummary(userId))
                << userId;
        }
        EXPECT_EQ(messages().textMessageIdToLastModifiedMap(roomId),
            stored().textMessageIdToLastModifiedMap(roomId));
        EXPECT_EQ(
            messages().textMessageSummaryChecksum(roomId, 2), stored().textMessageSummaryChecksum(roomId, 2));
        EXPECT_EQ(messages().userIdsByRoomId(roomId), stored().userIdsByRoomId(roomId));
        EXPECT_EQ(messages().discussionChart(roomId), stored().discussionChart(roomId));
        EXPECT_EQ(messages().issueChart(IssueChartFilter()), stored().issueChart(IssueChartFilter()));
    }
};

TEST_F(TextMessageCacheTest, LoadedIndexesAreReadOnceAndPatchedWithoutReads)
{
    loadIndexes(1);
    const QHash<QString, int> loads = counter().all();
    for (const auto& [operation, count] : loads.asKeyValueRange()) {
        EXPECT_EQ(count, operation == QLatin1String("unreadTextMessagesSummary") ? 3 : 1)
            << operation.toStdString();
        EXPECT_NE(operation, QLatin1String("selectUserToRoomRelationsByRoomId"));
    }
    counter().reset();
    // Repeated reads: memory only.
    loadIndexes(1);
    messages().textMessageIdToLastModifiedMapInRange(1, EntityIdRange(2, 3));
    messages().textMessagesByTextMessageIds({ 1, 1 });
    EXPECT_EQ(counter().total(), 0) << counter().all().keys().join(QLatin1Char(' ')).toStdString();

    // A comment by user 2 read by its author: its write costs the two
    // single-row reads around the insert and nothing else.
    messages().insertTextMessage(message(6, 2, 1, 1));
    EXPECT_EQ(counter().all(),
        (QHash<QString, int> { { QStringLiteral("textMessageByTextMessageId"), 2 },
            { QStringLiteral("insertTextMessage"), 1 } }));
    EXPECT_EQ(messages().textMessageIdToLastModifiedMap(1).lastModifiedUtcMillis(6), 6007);
    EXPECT_TRUE(messages().unreadTextMessagesSummary(1).roomIdToUnreadTextMessageIds().value(1).contains(6));
    EXPECT_FALSE(messages().unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().value(1).contains(6));
    EXPECT_EQ(messages().discussionChart(1).discussionTextMessageIds(1).toList(), QList<qint64>({ 3, 6 }));
    EXPECT_EQ(counter().calls(QStringLiteral("textMessageIdToLastModifiedMap")), 0);
    EXPECT_EQ(counter().calls(QStringLiteral("discussionChart")), 0);
    EXPECT_EQ(counter().calls(QStringLiteral("unreadTextMessagesSummary")), 0);
    // A Regular message kept the issue charts.
    EXPECT_EQ(counter().calls(QStringLiteral("issueChart")), 0);
    expectIndexesMatchDatabase(1);
}

// Each single-message write leaves every loaded index equal to what the
// database computes afterwards.
TEST_F(TextMessageCacheTest, EveryWriteKeepsTheIndexesEqualToTheDatabase)
{
    struct Case
    {
        const char* name;
        std::function<void(TextMessageDao&)> write;
    };
    const QList<Case> cases {
        { "insert unread by others", [](TextMessageDao& d) { d.insertTextMessage(message(6, 1, 1)); } },
        { "insert issue",
            [](TextMessageDao& d) { d.insertTextMessage(message(6, 3, 1, 0, TextMessageType::Issue)); } },
        { "edit text",
            [](TextMessageDao& d) {
                d.updateTextMessage(
                    message(2, 2, 1, 0, TextMessageType::Regular, { -1 }, 9, QStringLiteral("new")));
            } },
        { "edit read by all",
            [](TextMessageDao& d) {
                d.updateTextMessage(message(2, 2, 1, 0, TextMessageType::Regular, { 1, 2, 3 }, 9));
            } },
        { "issue to regular",
            [](TextMessageDao& d) { d.updateTextMessage(message(4, 1, 1, 0, TextMessageType::Regular)); } },
        { "move to another room", [](TextMessageDao& d) { d.updateTextMessage(message(2, 2, 2)); } },
        { "move under another parent", [](TextMessageDao& d) { d.updateTextMessage(message(3, 3, 1, 2)); } },
        { "change author", [](TextMessageDao& d) { d.updateTextMessage(message(1, 4, 1)); } },
        { "delete main thread with comment",
            [](TextMessageDao& d) { d.deleteTextMessageByTextMessageId(1); } },
        { "delete the last comment", [](TextMessageDao& d) { d.deleteTextMessageByTextMessageId(3); } },
        { "delete an issue", [](TextMessageDao& d) { d.deleteTextMessageByTextMessageId(4); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_cache->clearCache();
        // Reset the rows touched by the cases.
        stored().deleteTextMessagesByRoomId(1);
        stored().deleteTextMessagesByRoomId(2);
        stored().insertTextMessage(message(1, 1, 1));
        stored().insertTextMessage(message(2, 2, 1));
        stored().insertTextMessage(message(3, 3, 1, 1));
        stored().insertTextMessage(message(4, 1, 1, 0, TextMessageType::Issue));
        stored().insertTextMessage(message(5, 1, 2));
        loadIndexes(1);
        loadIndexes(2);
        c.write(messages());
        expectIndexesMatchDatabase(1);
        expectIndexesMatchDatabase(2);
    }
}

TEST_F(TextMessageCacheTest, RefusedWritesLogAndChangeNothing)
{
    loadIndexes(1);
    const QString before = messages().toString();
    struct Case
    {
        std::function<void()> write;
        QString line;
        const char* mustNotReach;
    };
    const QList<Case> cases {
        { [&] { messages().insertTextMessage(message(2, 1, 1)); },
            QStringLiteral("TextMessage already exists in database."), "insertTextMessage" },
        { [&] { messages().updateTextMessage(message(9, 1, 1)); },
            QStringLiteral("TextMessage not found in database."), "updateTextMessage" },
        { [&] { messages().deleteTextMessageByTextMessageId(9); },
            QStringLiteral("TextMessage not found in database."), "deleteTextMessageByTextMessageId" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        c.write();
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({ c.line }));
        EXPECT_EQ(counter().calls(QLatin1String(c.mustNotReach)), 0) << c.mustNotReach;
        EXPECT_EQ(messages().toString(), before);
    }
    EXPECT_EQ(stored().textMessageCount(), 5);
}

// A write that fails in the database leaves memory as it was; a patch that
// fails (a load on the way) leaves nothing half patched behind.
TEST_F(TextMessageCacheTest, StorageErrorsLeaveNoStaleIndex)
{
    loadIndexes(1);
    const QString before = messages().toString();
    counter().failNext(QStringLiteral("insertTextMessage"));
    EXPECT_THROW(messages().insertTextMessage(message(6, 1, 1)), DataLayerException);
    EXPECT_EQ(messages().toString(), before);

    // Room 3 has no authors loaded: the insert loads them, and that fails.
    messages().discussionChart(3);
    counter().failNext(QStringLiteral("userIdsByRoomId"));
    EXPECT_THROW(messages().insertTextMessage(message(6, 1, 3)), DataLayerException);
    EXPECT_FALSE(stored().textMessageByTextMessageId(6).isNull());
    EXPECT_EQ(messages().discussionChart(3), stored().discussionChart(3));
    expectIndexesMatchDatabase(1);
}

TEST_F(TextMessageCacheTest, BulkDeletesClearEveryIndexFirst)
{
    loadIndexes(1);
    loadIndexes(2);
    messages().deleteTextMessagesByRoomId(2);
    EXPECT_EQ(messages().toString(),
        QStringLiteral(
            "TextMessageCache[m_textMessageHash.size()=0, m_textMessageIdToLastModifiedCache.size()=0, "
            "m_unreadTextMessagesSummaryCache.size()=0, m_textMessageSummaryChecksumCache.size()=0, "
            "m_userIdsByRoomIdCache.size()=0, m_discussionChartCache.size()=0, "
            "m_issueChartCache.size()=0]"));
    // Cleared before forwarding: a delete that fails leaves no index either.
    loadIndexes(1);
    counter().failNext(QStringLiteral("deleteTextMessagesByUserId"));
    EXPECT_THROW(messages().deleteTextMessagesByUserId(3), DataLayerException);
    EXPECT_EQ(messages().textMessageHash().size(), 0);
    messages().deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange(2, 3));
    expectIndexesMatchDatabase(1);
}

TEST_F(TextMessageCacheTest, ReadStateWritesRefreshTheMessagesAndSummaries)
{
    loadIndexes(1);
    EXPECT_EQ(messages().unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().value(1).toList(),
        QList<qint64>({ 1, 3, 4 }));
    messages().setReadTimestamps({ 1, 3 }, 2, 77);
    EXPECT_EQ(messages().textMessageHash().size(), 0);
    EXPECT_EQ(
        messages().textMessageByTextMessageId(1).properties().textMessageReadTimestamps().readUtcMillis(2),
        77);
    EXPECT_EQ(messages().unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().value(1).toList(),
        QList<qint64>({ 4 }));
    const FlatSet<qint64> marked = messages().markRoomAsRead(1, 2, 88);
    EXPECT_EQ(marked.toList(), QList<qint64>({ 4 }));
    EXPECT_FALSE(messages().unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().contains(1));
    // Checksums stay: read state does not touch the last-modified times.
    EXPECT_EQ(counter().calls(QStringLiteral("textMessageIdToLastModifiedMap")), 1);
    expectIndexesMatchDatabase(1);
}

// The database cannot mark a row whose properties it cannot parse; memory
// must not show that row as read.
TEST_F(TextMessageCacheTest, MarkRoomAsReadKeepsARowTheDatabaseSkippedUnread)
{
    messages().unreadTextMessagesSummary(2);
    storageImpl().database()->exec("UPDATE TEXT_MESSAGE SET PROPERTIES = X'FF' WHERE TEXT_MESSAGE_ID = 3");
    LogCapture log;
    EXPECT_EQ(messages().markRoomAsRead(1, 2, 99).toList(), QList<qint64>({ 1, 4 }));
    EXPECT_EQ(messages().unreadTextMessagesSummary(2), stored().unreadTextMessagesSummary(2));
    EXPECT_EQ(messages().unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().value(1).toList(),
        QList<qint64>({ 3 }));
}

// The same for read times set on listed messages: the damaged row is neither
// marked nor shown as read.
TEST_F(TextMessageCacheTest, SetReadTimestampsKeepsARowTheDatabaseSkippedUnread)
{
    messages().unreadTextMessagesSummary(2);
    storageImpl().database()->exec("UPDATE TEXT_MESSAGE SET PROPERTIES = X'FF' WHERE TEXT_MESSAGE_ID = 3");
    LogCapture log;
    EXPECT_EQ(messages().setReadTimestamps({ 1, 3, 4 }, 2, 99).toList(), QList<qint64>({ 1, 4 }));
    EXPECT_EQ(messages().unreadTextMessagesSummary(2), stored().unreadTextMessagesSummary(2));
    EXPECT_EQ(messages().unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().value(1).toList(),
        QList<qint64>({ 3 }));
}

// An update whose row reads back otherwise than asked for (a lone surrogate
// does not survive UTF-8) changed the database all the same: memory must
// follow the database, not the old row nor the message passed in.
TEST_F(TextMessageCacheTest, UpdateThatReadsBackOtherwiseForgetsTheMessage)
{
    loadIndexes(1);
    loadIndexes(2);
    messages().textMessageByTextMessageId(2);
    const QString broken = QStringLiteral("bad ") + QChar(0xD800);
    LogCapture log;
    messages().updateTextMessage(message(2, 2, 2, 0, TextMessageType::Issue, { -1 }, 50, broken));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList({ QStringLiteral("Could not update TextMessage in database.") }));
    EXPECT_EQ(messages().textMessageByTextMessageId(2), stored().textMessageByTextMessageId(2));
    EXPECT_NE(messages().textMessageByTextMessageId(2).text(), QStringLiteral("text"));
    expectIndexesMatchDatabase(1);
    expectIndexesMatchDatabase(2);
}

// A user who joins or leaves a room has other unread messages; the summary
// memory held, and the snapshot would carry, must not outlive that.
TEST_F(TextMessageCacheTest, MembershipChangesReachTheUnreadSummaries)
{
    EXPECT_TRUE(messages().unreadTextMessagesSummary(4).roomIdToUnreadTextMessageIds().isEmpty());
    EXPECT_EQ(messages().unreadTextMessagesSummary(1).roomIdToUnreadTextMessageIds().value(1).toList(),
        QList<qint64>({ 2, 3 }));
    cache().userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(relation(4, 1));
    EXPECT_EQ(messages().unreadTextMessagesSummary(4).roomIdToUnreadTextMessageIds().value(1).toList(),
        QList<qint64>({ 1, 2, 3, 4 }));
    // Leaving takes the room away in memory: no scan of the user's other
    // rooms (a room's deletion makes every member leave at once).
    counter().reset();
    cache().userToRoomRelationDao()->deleteUserToRoomRelation(1, 1);
    EXPECT_FALSE(messages().unreadTextMessagesSummary(1).roomIdToUnreadTextMessageIds().contains(1));
    EXPECT_EQ(counter().calls(QStringLiteral("unreadTextMessagesSummary")), 0);
    EXPECT_EQ(messages().unreadTextMessagesSummary(1), stored().unreadTextMessagesSummary(1));

    // Replacing the properties of a relation is no membership change.
    counter().reset();
    cache().userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(relation(4, 1));
    messages().unreadTextMessagesSummary(4);
    EXPECT_EQ(counter().calls(QStringLiteral("unreadTextMessagesSummary")), 0);

    // What the snapshot carries to the next start is the corrected memory:
    // both summaries come back without a database read and as the database
    // computes them.
    restart();
    counter().reset();
    for (const qint64 userId : { 1, 4 }) {
        EXPECT_EQ(messages().unreadTextMessagesSummary(userId), stored().unreadTextMessagesSummary(userId))
            << userId;
    }
    EXPECT_EQ(counter().calls(QStringLiteral("unreadTextMessagesSummary")), 0);
}

// A piece of a deletion in slices patches what memory holds, in every room
// it touches, instead of emptying it as the other bulk deletes do: nothing
// is read again, and every index still equals what the database computes.
TEST_F(TextMessageCacheTest, DeletingSeveralMessagesPatchesTheIndexes)
{
    loadIndexes(1);
    loadIndexes(2);
    messages().textMessageByTextMessageId(2);
    counter().reset();
    messages().deleteTextMessagesByTextMessageIds({ 3, 99, 4, 5, 3 });
    EXPECT_EQ(counter().calls(QStringLiteral("deleteTextMessagesByTextMessageIds")), 1);
    EXPECT_FALSE(messages().textMessageHash().contains(4));
    EXPECT_TRUE(messages().textMessageHash().contains(2)) << "the others stay in memory";
    for (const char* load : { "unreadTextMessagesSummary", "textMessageIdToLastModifiedMap",
             "discussionChart", "textMessageByTextMessageId" }) {
        EXPECT_EQ(calls(load), 0) << load;
    }
    EXPECT_TRUE(stored().textMessagesByTextMessageIds({ 3, 4, 5 }).isEmpty());
    EXPECT_FALSE(messages().discussionChart(1).hasDiscussion(1));
    EXPECT_FALSE(messages().unreadTextMessagesSummary(2).roomIdToUnreadTextMessageIds().value(1).contains(4));
    expectIndexesMatchDatabase(1);
    expectIndexesMatchDatabase(2);

    // Nothing to delete: nothing written, nothing forgotten.
    counter().reset();
    messages().deleteTextMessagesByTextMessageIds({ 98, 99 });
    messages().deleteTextMessagesByTextMessageIds({});
    EXPECT_EQ(calls("deleteTextMessagesByTextMessageIds"), 0);
    EXPECT_TRUE(messages().textMessageHash().contains(2));
}

TEST_F(TextMessageCacheTest, IssueChartsAreSharedByNormalisedFilterAndDroppedByIssueWrites)
{
    const IssueChartFilter all;
    const IssueChartFilter listed(FlatSet<qint64>(), FlatSet<qint64>({ 1, 2, 3 }), {}, {}, {}, {}, false);
    messages().issueChart(all);
    messages().issueChart(listed);
    EXPECT_EQ(calls("issueChart"), 1);
    messages().insertTextMessage(message(6, 1, 1, 0, TextMessageType::Meeting));
    messages().issueChart(all);
    EXPECT_EQ(calls("issueChart"), 1);
    messages().updateTextMessage(message(6, 1, 1, 0, TextMessageType::Issue));
    messages().issueChart(all);
    EXPECT_EQ(calls("issueChart"), 2);
    // A new room makes "all rooms" another key.
    cache().roomDao()->insertOrReplaceRoom(room(4));
    messages().issueChart(all);
    EXPECT_EQ(calls("issueChart"), 3);
}

// 10241 different messages read in turn keep 10240: the first read is the
// one dropped, unless it was read again in between.
TEST_F(TextMessageCacheTest, MessageHashEvictsExactlyTheLeastRecentlyUsed)
{
    const qint64 count = TextMessageHash::kMaxSize + 1;
    // Copies of message 5 in room 3, written in one statement.
    storageImpl().database()->exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO TEXT_MESSAGE SELECT n.i, t.USER_ID, 3, t.PARENT_TEXT_MESSAGE_ID, "
                       "t.TEXT_MESSAGE_TYPE, t.TEXT_MARKUP_TYPE, t.TEXT_MESSAGE_TEXT, t.PROPERTIES, "
                       "t.CREATED_UTC_MILLIS, t.LAST_MODIFIED_UTC_MILLIS FROM n, TEXT_MESSAGE t "
                       "WHERE t.TEXT_MESSAGE_ID = 5")
            .arg(10 + count));
    for (const bool touchFirst : { false, true }) {
        SCOPED_TRACE(touchFirst);
        TextMessageHash hash(m_counting->textMessageDao());
        counter().reset();
        for (qint64 i = 0; i < count; ++i) {
            hash.get(10 + i);
            if (touchFirst && i == count / 2) {
                hash.get(10);
            }
        }
        EXPECT_EQ(hash.size(), TextMessageHash::kMaxSize);
        EXPECT_EQ(hash.contains(10), touchFirst);
        EXPECT_EQ(hash.contains(11), !touchFirst);
        EXPECT_TRUE(hash.contains(10 + count - 1));
        EXPECT_EQ(counter().calls(QStringLiteral("textMessageByTextMessageId")), count);
    }
    // An id without a row is never remembered.
    TextMessageHash hash(m_counting->textMessageDao());
    counter().reset();
    hash.get(999999);
    hash.get(999999);
    EXPECT_EQ(counter().calls(QStringLiteral("textMessageByTextMessageId")), 2);
    EXPECT_EQ(hash.size(), 0);
}

// --- Thread pages ------------------------------------------------------------

// The pages of room 1 as read through the cache and straight from the
// database: the main thread both ways from the middle, and the discussion
// under message 1.
QList<QList<TextMessage>> threadPages(TextMessageDao& dao)
{
    return { dao.nextTextMessagesInThread(1, 0, 0, 10).textMessages(),
        dao.previousTextMessagesInThread(1, 0, 5, 2).textMessages(),
        dao.nextTextMessagesInThread(1, 1, 0, 10).textMessages() };
}

// A page read again costs the id query alone: the database picks the ids,
// the decoded messages come from memory.
TEST_F(TextMessageCacheTest, ThreadPagesDecodeEachMessageOnce)
{
    EXPECT_EQ(threadPages(messages()), threadPages(stored()));
    // One query per page for what memory does not hold: the second page's
    // messages came with the first.
    EXPECT_EQ(calls("textMessagesByTextMessageIds"), 2);
    EXPECT_EQ(calls("nextTextMessagesInThread") + calls("previousTextMessagesInThread"), 0);
    counter().reset();
    EXPECT_EQ(threadPages(messages()), threadPages(stored()));
    EXPECT_EQ(counter().all(),
        (QHash<QString, int> { { QStringLiteral("nextTextMessageIdsInThread"), 2 },
            { QStringLiteral("previousTextMessageIdsInThread"), 1 } }));
}

// Whatever changes a message (its text, its reactions, a read mark, its
// deletion, a message arriving in the page's range), the next page is what
// the database holds, not what memory decoded before.
TEST_F(TextMessageCacheTest, ThreadPagesNeverServeAChangedMessageAsItWas)
{
    TextMessage reacted = message(2, 2, 1);
    TextMessageUserReactions reactions;
    reactions.setUserReaction(3, QStringLiteral("+1"), 5);
    reacted.properties().setTextMessageUserReactions(reactions);
    struct Case
    {
        const char* name;
        std::function<void(TextMessageDao&)> write;
    };
    const QList<Case> cases {
        { "edit text",
            [](TextMessageDao& d) {
                d.updateTextMessage(
                    message(2, 2, 1, 0, TextMessageType::Regular, { -1 }, 9, QStringLiteral("new")));
            } },
        // Same last-modified time: a reaction must not hide behind it.
        { "reaction", [&](TextMessageDao& d) { d.updateTextMessage(reacted); } },
        { "read mark",
            [](TextMessageDao& d) {
                d.setReadTimestamps({ 2, 3 }, 4, 99);
            } },
        { "room read", [](TextMessageDao& d) { d.markRoomAsRead(1, 3, 99); } },
        { "delete", [](TextMessageDao& d) { d.deleteTextMessageByTextMessageId(2); } },
        { "comment deleted", [](TextMessageDao& d) { d.deleteTextMessageByTextMessageId(3); } },
        { "insert into the range", [](TextMessageDao& d) { d.insertTextMessage(message(6, 1, 1)); } },
        { "bulk delete",
            [](TextMessageDao& d) { d.deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange(1, 2)); } },
        { "update that reads back otherwise",
            [](TextMessageDao& d) {
                LogCapture log;
                d.updateTextMessage(message(
                    2, 2, 1, 0, TextMessageType::Regular, { -1 }, 9, QStringLiteral("bad ") + QChar(0xD800)));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_cache->clearCache();
        stored().deleteTextMessagesByRoomId(1);
        stored().insertTextMessage(message(1, 1, 1));
        stored().insertTextMessage(message(2, 2, 1));
        stored().insertTextMessage(message(3, 3, 1, 1));
        stored().insertTextMessage(message(4, 1, 1, 0, TextMessageType::Issue));
        threadPages(messages());
        c.write(messages());
        EXPECT_EQ(threadPages(messages()), threadPages(stored()));
        EXPECT_EQ(messages().textMessageByTextMessageId(2), stored().textMessageByTextMessageId(2));
    }
}

// A read mark changes the messages it marks and no other: the others stay
// decoded (dropping them all would make every read mark in one room cost
// the held messages of every room).
TEST_F(TextMessageCacheTest, ReadMarksDropOnlyTheMessagesTheyMarked)
{
    threadPages(messages());
    messages().textMessageByTextMessageId(5);
    messages().setReadTimestamps({ 2 }, 3, 99);
    EXPECT_FALSE(messages().textMessageHash().contains(2));
    for (const qint64 id : { 1, 3, 4, 5 }) {
        EXPECT_TRUE(messages().textMessageHash().contains(id)) << id;
    }
    messages().markRoomAsRead(2, 2, 99);
    EXPECT_FALSE(messages().textMessageHash().contains(5));
    EXPECT_TRUE(messages().textMessageHash().contains(1));
    counter().reset();
    EXPECT_EQ(threadPages(messages()), threadPages(stored()));
    EXPECT_EQ(calls("textMessagesByTextMessageIds"), 1);
}

// A read-state write that fails half-way has written the rows before the
// failure (the turn's transaction keeps them); memory must not go on
// showing those messages, nor the user's unread summary, as they were.
TEST_F(TextMessageCacheTest, AReadStateWriteFailingHalfWayLeavesNothingStale)
{
    storageImpl().database()->exec("CREATE TRIGGER fail_on_4 BEFORE UPDATE OF PROPERTIES ON TEXT_MESSAGE "
                                   "WHEN NEW.TEXT_MESSAGE_ID = 4 BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const QList<std::function<void()>> writes {
        [&] {
            messages().setReadTimestamps({ 1, 4 }, 2, 99);
        },
        [&] { messages().markRoomAsRead(1, 3, 99); },
    };
    for (const auto& write : writes) {
        threadPages(messages());
        messages().unreadTextMessagesSummary(2);
        messages().unreadTextMessagesSummary(3);
        EXPECT_THROW(write(), DataLayerException);
        EXPECT_EQ(threadPages(messages()), threadPages(stored()));
        EXPECT_EQ(messages().unreadTextMessagesSummary(2), stored().unreadTextMessagesSummary(2));
        EXPECT_EQ(messages().unreadTextMessagesSummary(3), stored().unreadTextMessagesSummary(3));
    }
    // Not vacuous: the rows before the failing one were marked.
    EXPECT_TRUE(stored().textMessageByTextMessageId(1).properties().textMessageReadTimestamps().contains(2));
    EXPECT_TRUE(stored().textMessageByTextMessageId(1).properties().textMessageReadTimestamps().contains(3));
}

// Long texts are bounded by bytes, not only by count: the most recently
// used fit, and a message larger than the whole bound is served but not kept.
TEST_F(TextMessageCacheTest, MessageHashKeepsItsBytesUnderItsBound)
{
    const QString longText(10000, QLatin1Char('x'));
    for (qint64 id = 20; id < 30; ++id) {
        stored().insertTextMessage(message(id, 1, 3, 0, TextMessageType::Regular, { -1 }, 7, longText));
    }
    stored().insertTextMessage(
        message(30, 1, 3, 0, TextMessageType::Regular, { -1 }, 7, longText.repeated(4)));
    const qint64 bound = 64 * 1024;
    const qint64 fitting = bound / TextMessageHash::approximateBytes(stored().textMessageByTextMessageId(20));
    ASSERT_GE(fitting, 2);
    ASSERT_LT(fitting, 10);
    TextMessageHash hash(m_counting->textMessageDao(), bound);
    for (qint64 id = 20; id < 30; ++id) {
        hash.get(id);
    }
    EXPECT_EQ(hash.size(), fitting);
    EXPECT_LE(hash.bytes(), bound);
    EXPECT_TRUE(hash.contains(29));
    EXPECT_FALSE(hash.contains(29 - fitting));

    EXPECT_EQ(hash.get(30).text().size(), 4 * longText.size());
    EXPECT_FALSE(hash.contains(30));
    EXPECT_EQ(hash.size(), fitting);
    hash.clear();
    EXPECT_EQ(hash.bytes(), 0);
}

} // namespace
