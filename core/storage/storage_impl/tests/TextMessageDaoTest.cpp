// The SQLite text-message store against one seeded database: every operation
// once in a table, then the paging limits, the derived charts and summaries,
// the read-state writes and the stored form of the text.
#include "LogCapture.h"
#include "TextMessageStoreFixture.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace storage_impl;

namespace {

QString joinIds(const QList<qint64>& ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(QLatin1Char(','));
}

QString ids(const FlatSet<qint64>& set)
{
    return joinIds(set.toList());
}

QString ids(const TextMessageSet& set)
{
    QList<qint64> list;
    for (const TextMessage& textMessage : set)
        list.append(textMessage.textMessageId());
    return joinIds(list);
}

// "Backlog:2,11 Done:8 | rooms 1,2 | authors 1,2 | assignees 1,2,3,4",
// statuses in ascending number.
QString describe(const IssueChart& chart)
{
    QList<IssueStatus> statuses = chart.textMessageIdsByIssueStatus().keys();
    std::sort(statuses.begin(), statuses.end());
    QStringList groups;
    for (IssueStatus status : statuses)
        groups.append(
            status.name() + QLatin1Char(':') + ids(chart.textMessageIdsByIssueStatus().value(status)));
    return groups.join(QLatin1Char(' ')) + QStringLiteral(" | rooms ") + joinIds(chart.roomIds())
        + QStringLiteral(" | authors ") + joinIds(chart.userIds()) + QStringLiteral(" | assignees ")
        + joinIds(chart.assigneeIds());
}

// "user 1: 1[2,3] 2[11]", or "null".
QString describe(const UnreadTextMessagesSummary& summary)
{
    if (summary.isNull())
        return QStringLiteral("null");
    QString text = QStringLiteral("user %1:").arg(summary.userId());
    const auto& rooms = summary.roomIdToUnreadTextMessageIds();
    for (auto it = rooms.cbegin(); it != rooms.cend(); ++it)
        text += QStringLiteral(" %1[%2]").arg(it.key()).arg(ids(it.value()));
    return text;
}

// "main 1,2 | 2:3,5 6:7 | created 3" (the number of creation times).
QString describe(const DiscussionChart& chart)
{
    if (chart.isNull())
        return QStringLiteral("null");
    QStringList discussions;
    const auto& map = chart.discussionIdToTextMessageIds();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        discussions.append(QString::number(it.key()) + QLatin1Char(':') + ids(it.value()));
    return QStringLiteral("main ") + ids(chart.mainThreadTextMessageIds()) + QStringLiteral(" | ")
        + discussions.join(QLatin1Char(' ')) + QStringLiteral(" | created ")
        + QString::number(chart.textMessageIdToCreatedUtcMillis().size());
}

// "6 u1 r1 p0 Meeting", or "null".
QString describe(const TextMessage& textMessage)
{
    if (textMessage.isNull())
        return QStringLiteral("null");
    return QStringLiteral("%1 u%2 r%3 p%4 %5")
        .arg(textMessage.textMessageId())
        .arg(textMessage.userId())
        .arg(textMessage.roomId())
        .arg(textMessage.parentTextMessageId())
        .arg(textMessage.textMessageType().name());
}

QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QByteArray int64Le(qint64 value)
{
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = char(quint64(value) >> (8 * i));
    return bytes;
}

// The checksum of one page, computed here from the entries themselves.
QByteArray pageChecksum(const QList<std::pair<qint64, qint64>>& entries)
{
    QByteArray fed;
    for (const auto& [id, time] : entries)
        fed += int64Le(id) + int64Le(time);
    return sha1(fed);
}

// ---------------------------------------------------------------------------
// Every operation once, each on a freshly seeded database; writes describe
// the state they leave.

struct OperationCase
{
    const char* name;
    std::function<QString(TextMessageStoreFixture&)> run;
    QString expected;
};

TextMessage accentedMessage()
{
    return TextMessageStoreFixture::message(
        13, 4, 3, 0, TextMessageType::Regular, QStringLiteral("Crème brûlée, s'il vous plaît"), 13000);
}

const QList<OperationCase>& operationCases()
{
    static const QList<OperationCase> cases = {
        { "1 nextTextMessageId counts from 1 regardless of explicit ids",
            [](TextMessageStoreFixture& f) {
                const qint64 a = f.dao().nextTextMessageId();
                return QStringLiteral("%1,%2").arg(a).arg(f.dao().nextTextMessageId());
            },
            "1,2" },
        { "2 insertTextMessage reads back equal",
            [](TextMessageStoreFixture& f) {
                f.dao().insertTextMessage(accentedMessage());
                return QString::fromLatin1(
                    f.dao().textMessageByTextMessageId(13) == accentedMessage() ? "equal" : "differs");
            },
            "equal" },
        { "3 updateTextMessage overwrites every column, created time included",
            [](TextMessageStoreFixture& f) {
                TextMessage changed(1, 2, 2, 11, TextMessageType::Issue, TextMarkupType::TextMarkdown,
                    QStringLiteral("édité"), TextMessageProperties(), 111, 222);
                f.dao().updateTextMessage(changed);
                f.dao().updateTextMessage(
                    TextMessageStoreFixture::message(99, 1, 1, 0, TextMessageType::Regular, {}, 1));
                const bool same = f.dao().textMessageByTextMessageId(1) == changed;
                return QStringLiteral("%1 count %2")
                    .arg(same ? "equal" : "differs")
                    .arg(f.dao().textMessageCount());
            },
            "equal count 12" },
        { "4 deleteTextMessageByTextMessageId",
            [](TextMessageStoreFixture& f) {
                f.dao().deleteTextMessageByTextMessageId(5);
                f.dao().deleteTextMessageByTextMessageId(99);
                return ids(f.dao().allTextMessageIds());
            },
            "1,2,3,4,6,7,8,9,10,11,12" },
        { "5 deleteTextMessagesByUserId",
            [](TextMessageStoreFixture& f) {
                f.dao().deleteTextMessagesByUserId(3);
                return ids(f.dao().allTextMessageIds());
            },
            "1,2,3,5,6,8,9,10,11" },
        { "6 deleteTextMessagesByRoomId",
            [](TextMessageStoreFixture& f) {
                f.dao().deleteTextMessagesByRoomId(1);
                return ids(f.dao().allTextMessageIds());
            },
            "11,12" },
        { "7 deleteTextMessagesByRoomIdAndIdRange, both bounds included, other rooms kept",
            [](TextMessageStoreFixture& f) {
                f.dao().deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange(3, 5));
                f.dao().deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange(11, 12));
                return ids(f.dao().allTextMessageIds());
            },
            "1,2,6,7,8,9,10,11,12" },
        { "8 textMessageByTextMessageId, present and absent",
            [](TextMessageStoreFixture& f) {
                return describe(f.dao().textMessageByTextMessageId(6)) + QStringLiteral(" / ")
                    + describe(f.dao().textMessageByTextMessageId(99));
            },
            "6 u1 r1 p0 Meeting / null" },
        { "9 latestTextMessageOfUserInRoom, comments included",
            [](TextMessageStoreFixture& f) {
                return describe(f.dao().latestTextMessageOfUserInRoom(2, 1)) + QStringLiteral(" / ")
                    + describe(f.dao().latestTextMessageOfUserInRoom(4, 1));
            },
            "10 u2 r1 p8 Regular / null" },
        { "10 latestMainThreadTextMessageInRoom counts a parent of -1 as main thread",
            [](TextMessageStoreFixture& f) {
                return describe(f.dao().latestMainThreadTextMessageInRoom(1)) + QStringLiteral(" / ")
                    + describe(f.dao().latestMainThreadTextMessageInRoom(3));
            },
            "9 u1 r1 p-1 Regular / null" },
        { "11 textMessagesByRoomIdsAndType, and an empty room list",
            [](TextMessageStoreFixture& f) {
                return ids(f.dao().textMessagesByRoomIdsAndType({ 2, 1 }, TextMessageType::Issue))
                    + QStringLiteral(" / ")
                    + ids(f.dao().textMessagesByRoomIdsAndType({ 1 }, TextMessageType::Meeting))
                    + QStringLiteral(" / ")
                    + ids(f.dao().textMessagesByRoomIdsAndType({}, TextMessageType::Regular));
            },
            "2,4,8,11 / 6 / " },
        { "12 issueChart of the empty filter: every issue, nothing else",
            [](TextMessageStoreFixture& f) { return describe(f.dao().issueChart(IssueChartFilter())); },
            "Backlog:2,11 InProgress:4 Done:8 | rooms 1,2 | authors 1,2,3 | assignees 1,2,3,4" },
        { "13 allTextMessageIds", [](TextMessageStoreFixture& f) { return ids(f.dao().allTextMessageIds()); },
            "1,2,3,4,5,6,7,8,9,10,11,12" },
        { "14 textMessageIdsByUserId",
            [](TextMessageStoreFixture& f) { return ids(f.dao().textMessageIdsByUserId(2)); }, "2,5,8,10" },
        { "15 textMessageIdsByUserIdAndRoomId",
            [](TextMessageStoreFixture& f) {
                return ids(f.dao().textMessageIdsByUserIdAndRoomId(1, 1)) + QStringLiteral(" / ")
                    + ids(f.dao().textMessageIdsByUserIdAndRoomId(1, 2));
            },
            "1,3,6,9 / 11" },
        { "16 textMessagesByTextMessageIds: any order, repeats and absent ids",
            [](TextMessageStoreFixture& f) {
                return ids(f.dao().textMessagesByTextMessageIds({ 9, 3, 99, 3 })) + QStringLiteral(" / ")
                    + ids(f.dao().textMessagesByTextMessageIds({}));
            },
            "3,9 / " },
        { "17 textMessageIdToLastModifiedMap: every row, ascending",
            [](TextMessageStoreFixture& f) { return f.dao().textMessageIdToLastModifiedMap(1).toString(); },
            "EntityIdToLastModifiedMap[1:1007, 2:2007, 3:3007, 4:4007, 5:5007, 6:6007, 7:7007, 8:8007, "
            "9:9007, "
            "10:10007]" },
        { "18 textMessageIdToLastModifiedMapInRange, both bounds included",
            [](TextMessageStoreFixture& f) {
                return f.dao().textMessageIdToLastModifiedMapInRange(1, EntityIdRange(4, 7)).toString();
            },
            "EntityIdToLastModifiedMap[4:4007, 5:5007, 6:6007, 7:7007]" },
        { "19 textMessageSummaryChecksum: pages of 1 and of 10, and an empty room",
            [](TextMessageStoreFixture& f) {
                const QByteArray page11 = pageChecksum({ { 11, 11007 } });
                const QByteArray page12 = pageChecksum({ { 12, 12007 } });
                const QByteArray both = pageChecksum({ { 11, 11007 }, { 12, 12007 } });
                const bool ones = f.dao().textMessageSummaryChecksum(2, 1) == sha1(page11 + page12);
                const bool tens = f.dao().textMessageSummaryChecksum(2, 10) == sha1(both);
                const bool empty = f.dao().textMessageSummaryChecksum(3, 10) == sha1(QByteArray());
                return QStringLiteral("%1 %2 %3").arg(ones).arg(tens).arg(empty);
            },
            "1 1 1" },
        { "20 textMessagesAfterTextMessageId keeps the newest",
            [](TextMessageStoreFixture& f) { return ids(f.dao().textMessagesAfterTextMessageId(1, 4, 3)); },
            "8,9,10" },
        { "21 previousTextMessagesInThread keeps the nearest below the boundary",
            [](TextMessageStoreFixture& f) {
                return ids(f.dao().previousTextMessagesInThread(1, 0, 9, 2)) + QStringLiteral(" / ")
                    + ids(f.dao().previousTextMessagesInThread(1, 2, 5, 5));
            },
            "6,8 / 3" },
        { "22 nextTextMessagesInThread keeps the nearest above the boundary",
            [](TextMessageStoreFixture& f) {
                return ids(f.dao().nextTextMessagesInThread(1, 0, 1, 2)) + QStringLiteral(" / ")
                    + ids(f.dao().nextTextMessagesInThread(1, 2, 0, 5));
            },
            "2,4 / 3,5" },
        { "23 unreadTextMessagesSummary over the user's rooms",
            [](TextMessageStoreFixture& f) { return describe(f.dao().unreadTextMessagesSummary(1)); },
            "user 1: 1[2,3,4,5,6,7,8,9,10] 2[11,12]" },
        { "24 setReadTimestamps, absent ids ignored and not returned",
            [](TextMessageStoreFixture& f) {
                const FlatSet<qint64> marked = f.dao().setReadTimestamps({ 2, 3, 99 }, 1, 5555);
                return ids(marked) + QStringLiteral(" / ") + describe(f.dao().unreadTextMessagesSummary(1));
            },
            "2,3 / user 1: 1[4,5,6,7,8,9,10] 2[11,12]" },
        { "25 markRoomAsRead returns what it marked",
            [](TextMessageStoreFixture& f) {
                const FlatSet<qint64> marked = f.dao().markRoomAsRead(1, 2, 7777);
                return ids(marked) + QStringLiteral(" / ") + describe(f.dao().unreadTextMessagesSummary(2));
            },
            "1,3,4,5,6,7,8,9,10 / user 2:" },
        { "26 userIdsByRoomId", [](TextMessageStoreFixture& f) { return ids(f.dao().userIdsByRoomId(1)); },
            "1,2,3" },
        { "27 discussionChart",
            [](TextMessageStoreFixture& f) { return describe(f.dao().discussionChart(1)); },
            "main 1,2,4,6,8,9 | 2:3,5 6:7 8:10 | created 10" },
        { "28 textMessageCount",
            [](TextMessageStoreFixture& f) { return QString::number(f.dao().textMessageCount()); }, "12" },
        { "29 mainThreadTextMessageIdsAroundTime",
            [](TextMessageStoreFixture& f) {
                return f.dao().mainThreadTextMessageIdsAroundTime(1, TimeRange(2000, 6500)).toString();
            },
            "EntityIdRange[2..6]" },
        { "30 firstTextMessageIdsByRoomId: the lowest ids, ascending; none for a limit below 1",
            [](TextMessageStoreFixture& f) {
                return joinIds(f.dao().firstTextMessageIdsByRoomId(1, 3)) + QStringLiteral(" / ")
                    + joinIds(f.dao().firstTextMessageIdsByRoomId(2, 10)) + QStringLiteral(" / ")
                    + joinIds(f.dao().firstTextMessageIdsByRoomId(1, 0)) + QStringLiteral(" / ")
                    + joinIds(f.dao().firstTextMessageIdsByRoomId(1, -1));
            },
            "1,2,3 / 11,12 /  / " },
        { "31 firstTextMessageIdsByUserId across rooms",
            [](TextMessageStoreFixture& f) {
                return joinIds(f.dao().firstTextMessageIdsByUserId(1, 10)) + QStringLiteral(" / ")
                    + joinIds(f.dao().firstTextMessageIdsByUserId(2, 2));
            },
            "1,3,6,9,11 / 2,5" },
        { "32 deleteTextMessagesByTextMessageIds skips absent ids and leaves the others",
            [](TextMessageStoreFixture& f) {
                f.dao().deleteTextMessagesByTextMessageIds({ 9, 99, 2, 11 });
                return ids(f.dao().allTextMessageIds());
            },
            "1,3,4,5,6,7,8,10,12" },
    };
    return cases;
}

TEST(TextMessageDaoOperationsTest, EachOperationOnTheSeededRoom)
{
    for (const OperationCase& c : operationCases()) {
        SCOPED_TRACE(c.name);
        TextMessageStoreFixture fixture;
        EXPECT_EQ(c.run(fixture), c.expected);
    }
}

// ---------------------------------------------------------------------------

class TextMessageDaoTest : public ::testing::Test
{
protected:
    TextMessageStoreFixture m_store;
    TextMessageDao& dao() { return m_store.dao(); }
};

// The boundary id is bound before the room: with the room first, the query
// would ask for ids below 1 in room 9 and find nothing.
TEST_F(TextMessageDaoTest, PreviousInThreadBindsTheBoundaryIdFirst)
{
    EXPECT_EQ(ids(dao().previousTextMessagesInThread(1, 0, 9, 10)), QStringLiteral("1,2,4,6,8"));
    EXPECT_EQ(ids(dao().previousTextMessagesInThread(2, 0, 12, 10)), QStringLiteral("11"));
}

// The id-only page reads select exactly the messages the row reads select,
// in the same order, whatever the room, the parent (-1 is not 0), the
// boundary and the limit (capped; negative selects none).
TEST_F(TextMessageDaoTest, IdPageReadsSelectWhatTheRowReadsSelect)
{
    constexpr qint64 kMaxId = std::numeric_limits<qint64>::max();
    constexpr qint32 kMaxLimit = std::numeric_limits<qint32>::max();
    for (const qint64 room : { 1, 2, 3 }) {
        for (const qint64 parent : { -1, 0, 2, 6, 8 }) {
            for (const qint64 boundary : { qint64(0), qint64(1), qint64(5), qint64(9), qint64(13), kMaxId }) {
                for (const qint32 limit : { -1, 0, 1, 2, 100, kMaxLimit }) {
                    SCOPED_TRACE(QStringLiteral("room %1 parent %2 boundary %3 limit %4")
                                     .arg(room)
                                     .arg(parent)
                                     .arg(boundary)
                                     .arg(limit)
                                     .toStdString());
                    EXPECT_EQ(joinIds(dao().previousTextMessageIdsInThread(room, parent, boundary, limit)),
                        ids(dao().previousTextMessagesInThread(room, parent, boundary, limit)));
                    EXPECT_EQ(joinIds(dao().nextTextMessageIdsInThread(room, parent, boundary, limit)),
                        ids(dao().nextTextMessagesInThread(room, parent, boundary, limit)));
                }
            }
        }
    }
    // Not vacuous: the seeded room has pages of both kinds.
    EXPECT_EQ(joinIds(dao().previousTextMessageIdsInThread(1, 0, 9, 2)), QStringLiteral("6,8"));
    EXPECT_EQ(joinIds(dao().nextTextMessageIdsInThread(1, 2, 0, 5)), QStringLiteral("3,5"));
}

// The null range is 0..0: it deletes nothing, rather than "no bounds".
// A backwards range deletes nothing either.
TEST_F(TextMessageDaoTest, RangeDeleteIgnoresTheNullFlagAndBackwardsRanges)
{
    dao().deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange());
    dao().deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange(6, 4));
    EXPECT_EQ(dao().textMessageCount(), 12);
}

// Message 9 has parent -1: the latest main-thread read takes it (< 1), the
// around-time read does not (= 0).
TEST_F(TextMessageDaoTest, MainThreadMeansParentBelowOneForLatestButZeroForAroundTime)
{
    EXPECT_EQ(dao().latestMainThreadTextMessageInRoom(1).textMessageId(), 9);
    EXPECT_TRUE(dao().mainThreadTextMessageIdsAroundTime(1, TimeRange(8500, 20000)).isNull());
    EXPECT_EQ(dao().mainThreadTextMessageIdsAroundTime(1, TimeRange(0, 20000)), EntityIdRange(1, 8));
}

// No main-thread message was created in [4500, 5500) (5 is a comment): the
// range runs from the next one after (6) to the last one before (4), and
// deleting over it removes nothing.
TEST_F(TextMessageDaoTest, AroundTimeWithNothingInsideGivesAnInvertedRange)
{
    const EntityIdRange range = dao().mainThreadTextMessageIdsAroundTime(1, TimeRange(4500, 5500));
    EXPECT_EQ(range, EntityIdRange(6, 4));
    dao().deleteTextMessagesByRoomIdAndIdRange(1, range);
    EXPECT_EQ(dao().textMessageCount(), 12);

    // Nothing at or after the start, or nothing before the end: the null range.
    EXPECT_TRUE(dao().mainThreadTextMessageIdsAroundTime(1, TimeRange(50000, 60000)).isNull());
    EXPECT_TRUE(dao().mainThreadTextMessageIdsAroundTime(1, TimeRange(0, 500)).isNull());
    EXPECT_TRUE(dao().mainThreadTextMessageIdsAroundTime(3, TimeRange(0, 50000)).isNull());
}

// The map is filled from rows in descending order; it must still hold every
// row once, ascending, also for a room larger than any page.
TEST_F(TextMessageDaoTest, LastModifiedMapFromDescendingRowsIsComplete)
{
    QMap<qint64, qint64> expected;
    for (qint64 id = 100; id < 400; id += 3) {
        m_store.insert(TextMessageStoreFixture::message(id, 1, 3, 0, TextMessageType::Regular, {}, id));
        expected.insert(id, id + 7);
    }
    const EntityIdToLastModifiedMap map = dao().textMessageIdToLastModifiedMap(3);
    EXPECT_EQ(map.toMap(), expected);
    EXPECT_EQ(map.toMap().firstKey(), 100);
    EXPECT_TRUE(dao().textMessageIdToLastModifiedMap(4).isEmpty());
}

// ---------------------------------------------------------------------------
// Limits come from clients: read newest-first where the newest count, and
// never more than the cap, nor "everything" for a negative value.

class TextMessageDaoLimitTest : public TextMessageDaoTest
{
protected:
    static constexpr qint64 kFirst = 101;
    static constexpr qint64 kCount = TextMessageDao::kMaxTextMessagesLimit + 5;
    static constexpr qint64 kLast = kFirst + kCount - 1;

    void SetUp() override
    {
        for (qint64 id = kFirst; id <= kLast; ++id)
            m_store.insert(TextMessageStoreFixture::message(id, 1, 3, 0, TextMessageType::Regular, {}, id));
    }

    static QString span(const TextMessageSet& set)
    {
        if (set.isEmpty())
            return QStringLiteral("none");
        return QStringLiteral("%1 from %2 to %3")
            .arg(set.size())
            .arg(set.textMessages().first().textMessageId())
            .arg(set.textMessages().last().textMessageId());
    }
};

TEST_F(TextMessageDaoLimitTest, LimitsAreCappedAndNegativeMeansNone)
{
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    const qint32 cap = TextMessageDao::kMaxTextMessagesLimit;
    struct Case
    {
        const char* name;
        std::function<TextMessageSet()> read;
        QString expected;
    };
    const QList<Case> cases = {
        { "after, small", [&] { return dao().textMessagesAfterTextMessageId(3, 0, 3); },
            QStringLiteral("3 from %1 to %2").arg(kLast - 2).arg(kLast) },
        { "after, huge: the newest, capped", [&] { return dao().textMessagesAfterTextMessageId(3, 0, kMax); },
            QStringLiteral("%1 from %2 to %3").arg(cap).arg(kLast - cap + 1).arg(kLast) },
        { "after, exactly the cap", [&] { return dao().textMessagesAfterTextMessageId(3, 0, cap); },
            QStringLiteral("%1 from %2 to %3").arg(cap).arg(kLast - cap + 1).arg(kLast) },
        { "after, zero", [&] { return dao().textMessagesAfterTextMessageId(3, 0, 0); },
            QStringLiteral("none") },
        { "after, negative", [&] { return dao().textMessagesAfterTextMessageId(3, 0, -1); },
            QStringLiteral("none") },
        { "after, fewer rows than the limit",
            [&] { return dao().textMessagesAfterTextMessageId(3, kLast - 2, 50); },
            QStringLiteral("2 from %1 to %2").arg(kLast - 1).arg(kLast) },
        { "previous, huge: nearest below, capped",
            [&] { return dao().previousTextMessagesInThread(3, 0, kLast + 1, kMax); },
            QStringLiteral("%1 from %2 to %3").arg(cap).arg(kLast - cap + 1).arg(kLast) },
        { "previous, negative",
            [&] { return dao().previousTextMessagesInThread(3, 0, kLast + 1, qint32(-7)); },
            QStringLiteral("none") },
        { "next, huge: nearest above, capped", [&] { return dao().nextTextMessagesInThread(3, 0, 0, kMax); },
            QStringLiteral("%1 from %2 to %3").arg(cap).arg(kFirst).arg(kFirst + cap - 1) },
        { "next, negative",
            [&] { return dao().nextTextMessagesInThread(3, 0, 0, std::numeric_limits<qint32>::min()); },
            QStringLiteral("none") },
        { "next, other parent", [&] { return dao().nextTextMessagesInThread(3, 7, 0, 10); },
            QStringLiteral("none") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(span(c.read()), c.expected);
    }
}

// ---------------------------------------------------------------------------

TEST_F(TextMessageDaoTest, IssueChartFilterMatrix)
{
    using S = FlatSet<qint64>;
    const auto types = [](std::initializer_list<IssueType::Value> v) {
        QList<IssueType> list;
        for (auto x : v)
            list.append(IssueType(x));
        return FlatSet<IssueType>(list);
    };
    const auto statuses = [](std::initializer_list<IssueStatus::Value> v) {
        QList<IssueStatus> list;
        for (auto x : v)
            list.append(IssueStatus(x));
        return FlatSet<IssueStatus>(list);
    };
    const auto priorities = [](std::initializer_list<TextMessagePriority::Value> v) {
        QList<TextMessagePriority> list;
        for (auto x : v)
            list.append(TextMessagePriority(x));
        return FlatSet<TextMessagePriority>(list);
    };
    const QString empty = QStringLiteral(" | rooms  | authors  | assignees ");
    struct Case
    {
        const char* name;
        IssueChartFilter filter;
        QString expected;
    };
    const QList<Case> cases = {
        { "room 2 only", IssueChartFilter(S(), S { 2 }, {}, {}, {}, {}, false),
            "Backlog:11 | rooms 2 | authors 1 | assignees 1" },
        { "a room without issues", IssueChartFilter(S(), S { 3 }, {}, {}, {}, {}, false), empty },
        { "author 2", IssueChartFilter(S { 2 }, S(), {}, {}, {}, {}, false),
            "Backlog:2 Done:8 | rooms 1 | authors 2 | assignees 2,3,4" },
        { "assignee 4", IssueChartFilter(S(), S(), { 4 }, {}, {}, {}, false),
            "Done:8 | rooms 1 | authors 2 | assignees 2,4" },
        { "unassigned only", IssueChartFilter(S(), S(), {}, {}, {}, {}, true),
            "InProgress:4 | rooms 1 | authors 3 | assignees " },
        { "assignee 3 or unassigned", IssueChartFilter(S(), S(), { 3 }, {}, {}, {}, true),
            "Backlog:2 InProgress:4 | rooms 1 | authors 2,3 | assignees 3" },
        { "an assignee nobody has", IssueChartFilter(S(), S(), { 9 }, {}, {}, {}, false), empty },
        { "type Task", IssueChartFilter(S(), S(), {}, types({ IssueType::Task }), {}, {}, false),
            "Backlog:2 Done:8 | rooms 1 | authors 2 | assignees 2,3,4" },
        { "status Backlog", IssueChartFilter(S(), S(), {}, {}, statuses({ IssueStatus::Backlog }), {}, false),
            "Backlog:2,11 | rooms 1,2 | authors 1,2 | assignees 1,3" },
        { "priorities High and Low",
            IssueChartFilter(S(), S(), {}, {}, {},
                priorities({ TextMessagePriority::High, TextMessagePriority::Low }), false),
            "InProgress:4 Done:8 | rooms 1 | authors 2,3 | assignees 2,4" },
        { "room 1, Task, Backlog or Done",
            IssueChartFilter(S(), S { 1 }, {}, types({ IssueType::Task }),
                statuses({ IssueStatus::Backlog, IssueStatus::Done }), {}, false),
            "Backlog:2 Done:8 | rooms 1 | authors 2 | assignees 2,3,4" },
        { "author 1 in room 1 (whose only issue is in room 2)",
            IssueChartFilter(S { 1 }, S { 1 }, {}, {}, {}, {}, false), empty },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(dao().issueChart(c.filter)), c.expected);
    }
}

// ---------------------------------------------------------------------------

TEST_F(TextMessageDaoTest, UnreadSummaryWithAndWithoutRelations)
{
    // User 4 belongs to no room: a summary for the user, with no room.
    const UnreadTextMessagesSummary none = dao().unreadTextMessagesSummary(4);
    EXPECT_FALSE(none.isNull());
    EXPECT_EQ(describe(none), QStringLiteral("user 4:"));

    // User 3 belongs to room 1 only; its own messages 4 and 7 count as unread.
    EXPECT_EQ(
        describe(dao().unreadTextMessagesSummary(3)), QStringLiteral("user 3: 1[1,2,3,4,5,6,7,8,9,10]"));
    // User 2 read message 2 (its read time is in the seed).
    EXPECT_EQ(describe(dao().unreadTextMessagesSummary(2)), QStringLiteral("user 2: 1[1,3,4,5,6,7,8,9,10]"));

    // A room whose messages all hold the user's read time has no entry.
    dao().markRoomAsRead(2, 1, 50000);
    EXPECT_EQ(describe(dao().unreadTextMessagesSummary(1)), QStringLiteral("user 1: 1[2,3,4,5,6,7,8,9,10]"));
    // Messages of a room the user left are not counted.
    m_store.exec("DELETE FROM USER_TO_ROOM_RELATION WHERE USER_ID = 1 AND ROOM_ID = 1");
    EXPECT_EQ(describe(dao().unreadTextMessagesSummary(1)), QStringLiteral("user 1:"));
}

TEST_F(TextMessageDaoTest, ReadStateWritesKeepLastModifiedAndChecksums)
{
    const EntityIdToLastModifiedMap mapBefore = dao().textMessageIdToLastModifiedMap(1);
    const QByteArray checksumBefore = dao().textMessageSummaryChecksum(1, 3);
    const TextMessage issueBefore = dao().textMessageByTextMessageId(8);

    dao().setReadTimestamps({ 8, 9 }, 3, 60000);
    dao().markRoomAsRead(1, 4, 61000);

    EXPECT_EQ(dao().textMessageIdToLastModifiedMap(1), mapBefore);
    EXPECT_EQ(dao().textMessageSummaryChecksum(1, 3), checksumBefore);

    // Only the read timestamps of the issue changed: status, assignees and
    // reactions are as they were.
    const TextMessage issueAfter = dao().textMessageByTextMessageId(8);
    TextMessageProperties expected = issueBefore.properties();
    TextMessageReadTimestamps readTimestamps = expected.textMessageReadTimestamps();
    readTimestamps.insert(3, 60000);
    readTimestamps.insert(4, 61000);
    expected.setTextMessageReadTimestamps(readTimestamps);
    EXPECT_EQ(issueAfter.properties(), expected);
    EXPECT_EQ(issueAfter.lastModifiedUtcMillis(), issueBefore.lastModifiedUtcMillis());

    // A later read time of the same user replaces the earlier one.
    dao().setReadTimestamps({ 8 }, 3, 70000);
    EXPECT_EQ(
        dao().textMessageByTextMessageId(8).properties().textMessageReadTimestamps().readUtcMillis(3), 70000);
}

TEST_F(TextMessageDaoTest, MarkRoomAsReadIsIdempotent)
{
    EXPECT_EQ(ids(dao().markRoomAsRead(2, 1, 1000)), QStringLiteral("11,12"));
    const QByteArray blobAfterFirst = m_store.propertiesBlob(11);

    EXPECT_TRUE(dao().markRoomAsRead(2, 1, 2000).isEmpty());
    EXPECT_EQ(m_store.propertiesBlob(11), blobAfterFirst);
    EXPECT_EQ(
        dao().textMessageByTextMessageId(11).properties().textMessageReadTimestamps().readUtcMillis(1), 1000);

    // A room without messages marks nothing.
    EXPECT_TRUE(dao().markRoomAsRead(3, 1, 3000).isEmpty());
}

// A PROPERTIES blob that does not parse would decode to the defaults; writing
// those back would wipe its issue, meeting and reaction data. Such rows are
// skipped and logged, the others are marked.
TEST_F(TextMessageDaoTest, ReadStateWritesSkipUnparsablePropertiesBlobs)
{
    const QByteArray damaged = QByteArray::fromHex("ff00c0ffee");
    m_store.setPropertiesBlob(6, damaged);
    const QString line
        = QStringLiteral("Cannot parse PROPERTIES, read timestamps left unchanged; textMessageId: 6");

    {
        LogCapture log;
        dao().setReadTimestamps({ 5, 6, 7 }, 4, 9000);
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { line });
    }
    EXPECT_EQ(m_store.propertiesBlob(6), damaged);
    EXPECT_EQ(
        dao().textMessageByTextMessageId(5).properties().textMessageReadTimestamps().readUtcMillis(4), 9000);
    EXPECT_EQ(
        dao().textMessageByTextMessageId(7).properties().textMessageReadTimestamps().readUtcMillis(4), 9000);

    {
        LogCapture log;
        const FlatSet<qint64> marked = dao().markRoomAsRead(1, 3, 9500);
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { line });
        EXPECT_EQ(ids(marked), QStringLiteral("1,2,3,4,5,7,8,9,10"));
    }
    EXPECT_EQ(m_store.propertiesBlob(6), damaged);
}

TEST_F(TextMessageDaoTest, DiscussionChartOfAnOrphanComment)
{
    m_store.insert(TextMessageStoreFixture::message(20, 1, 3, 7, TextMessageType::Regular, {}, 20000));
    const DiscussionChart chart = dao().discussionChart(3);
    EXPECT_EQ(describe(chart), QStringLiteral("main  | 7:20 | created 1"));
    EXPECT_EQ(chart.textMessageIdToCreatedUtcMillis().value(20), 20000);

    // A room without messages has a chart, an empty one.
    const DiscussionChart empty = dao().discussionChart(4);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.roomId(), 4);
    EXPECT_EQ(describe(empty), QStringLiteral("main  |  | created 0"));
}

TEST_F(TextMessageDaoTest, ConstraintViolationsThrow)
{
    struct Case
    {
        const char* name;
        TextMessage message;
    };
    const QList<Case> cases = {
        { "duplicate id", TextMessageStoreFixture::message(3, 1, 1, 0, TextMessageType::Regular, {}, 1) },
        { "unknown author", TextMessageStoreFixture::message(30, 77, 1, 0, TextMessageType::Regular, {}, 1) },
        { "unknown room", TextMessageStoreFixture::message(31, 1, 77, 0, TextMessageType::Regular, {}, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storage_test::expectThrow([&] { dao().insertTextMessage(c.message); }),
            storage_test::constraintFailure());
    }
    EXPECT_EQ(dao().textMessageCount(), 12);
}

// ---------------------------------------------------------------------------
// The text goes in as UTF-8 bytes in a BLOB value (two bytes per accented
// letter) and comes back unchanged through every "SELECT *" read.

TEST_F(TextMessageDaoTest, TextIsStoredAsUtf8BlobAndReadBackByEveryRowRead)
{
    const TextMessage accented = accentedMessage();
    const TextMessage emptyText
        = TextMessageStoreFixture::message(14, 4, 3, 0, TextMessageType::Regular, QString(), 14000);
    m_store.insert(accented);
    m_store.insert(emptyText);
    m_store.commit();

    const QString sql = QStringLiteral("SELECT typeof(TEXT_MESSAGE_TEXT), length(TEXT_MESSAGE_TEXT), "
                                       "hex(TEXT_MESSAGE_TEXT) FROM TEXT_MESSAGE "
                                       "WHERE TEXT_MESSAGE_ID IN (13, 14) ORDER BY TEXT_MESSAGE_ID");
    const QByteArray utf8 = accented.text().toUtf8();
    ASSERT_EQ(utf8.size(), accented.text().size() + 4); // è, û, é and î take two bytes each
    const QString expected = QStringLiteral("blob|%1|%2\nblob|0|\n")
                                 .arg(utf8.size())
                                 .arg(QString::fromLatin1(utf8.toHex().toUpper()));

    // As the Debian sqlite3 tool sees the file.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(tool.isEmpty()) << "sqlite3 command-line tool missing (scripts/install-deps.sh installs it)";
    QProcess process;
    process.start(tool, { QStringLiteral("-readonly"), m_store.databaseFilePath(), sql });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), expected);

    const QList<std::pair<const char*, std::function<TextMessageSet()>>> reads = {
        { "by id", [&] { return TextMessageSet(dao().textMessageByTextMessageId(13)); } },
        { "by ids", [&] { return dao().textMessagesByTextMessageIds({ 13 }); } },
        { "by room and type",
            [&] { return dao().textMessagesByRoomIdsAndType({ 3 }, TextMessageType::Regular); } },
        { "latest of user", [&] { return TextMessageSet(dao().latestTextMessageOfUserInRoom(4, 3)); } },
        { "after id", [&] { return dao().textMessagesAfterTextMessageId(3, 12, 1); } },
        { "previous", [&] { return dao().previousTextMessagesInThread(3, 0, 14, 1); } },
        { "next", [&] { return dao().nextTextMessagesInThread(3, 0, 0, 1); } },
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        const TextMessageSet set = read();
        ASSERT_FALSE(set.isEmpty());
        for (const TextMessage& textMessage : set)
            EXPECT_EQ(textMessage, textMessage.textMessageId() == 13 ? accented : emptyText);
    }
    EXPECT_EQ(dao().textMessageByTextMessageId(13).text(), accented.text());
    EXPECT_EQ(dao().textMessageByTextMessageId(14).text(), QString());
}

} // namespace
