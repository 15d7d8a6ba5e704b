#include "unread/UnreadTextMessagesSummary.h"
#include "serialization/ArgList.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Rooms = UnreadTextMessagesSummary::RoomIdToTextMessageIds;

// The writer's form spelled out item by item, so tests can also build what a
// damaged or foreign file holds.
QByteArray summaryBytes(qint64 userId, const QList<std::pair<qint64, QList<qint64>>>& rooms)
{
    ArgList args;
    args.append(userId);
    for (const auto& [roomId, ids] : rooms) {
        args.append(roomId);
        args.append(ids);
    }
    return args.toByteArray();
}

TEST(UnreadTextMessagesSummaryTest, WritesUserThenRoomsAscendingAndReadsBack)
{
    const UnreadTextMessagesSummary summary(
        7, Rooms { { 5, FlatSet<qint64> { 11 } }, { 3, FlatSet<qint64> { 12, 10 } } });
    const QByteArray bytes = summary.toByteArray();
    EXPECT_EQ(bytes, summaryBytes(7, { { 3, { 10, 12 } }, { 5, { 11 } } }));

    LogCapture log;
    const UnreadTextMessagesSummary back = UnreadTextMessagesSummary::fromByteArray(bytes);
    EXPECT_EQ(back, summary);
    EXPECT_FALSE(back.isNull());
    EXPECT_EQ(back.unreadCountInRoom(3), 2);
    EXPECT_EQ(back.unreadCountInRoom(5), 1);
    EXPECT_EQ(back.unreadCountInRoom(4), 0);
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(UnreadTextMessagesSummaryTest, ReadsWhatAStoredSnapshotMayHold)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        UnreadTextMessagesSummary expected;
    };
    const Case cases[] = {
        { "user only: not null, no rooms", summaryBytes(9, {}), UnreadTextMessagesSummary(9, Rooms()) },
        { "unsorted list with repeats", summaryBytes(1, { { 2, { 30, 10, 30, 20, 10 } } }),
            UnreadTextMessagesSummary(1, Rooms { { 2, FlatSet<qint64> { 10, 20, 30 } } }) },
        { "later entry of a room wins", summaryBytes(1, { { 2, { 5 } }, { 4, { 6 } }, { 2, { 7, 8 } } }),
            UnreadTextMessagesSummary(
                1, Rooms { { 2, FlatSet<qint64> { 7, 8 } }, { 4, FlatSet<qint64> { 6 } } }) },
        { "a room with no ids is kept", summaryBytes(1, { { 2, {} } }),
            UnreadTextMessagesSummary(1, Rooms { { 2, FlatSet<qint64>() } }) },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(UnreadTextMessagesSummary::fromByteArray(c.bytes), c.expected) << c.what;
        EXPECT_TRUE(log.texts().isEmpty()) << c.what;
    }
}

TEST(UnreadTextMessagesSummaryTest, DamagedBytesGiveNullWithTheReadersError)
{
    ArgList roomWithoutList;
    roomWithoutList.append(qint64(7));
    roomWithoutList.append(qint64(3));
    ArgList wrongUserType;
    wrongUserType.append(qint32(7));
    ArgList listAsRoomId;
    listAsRoomId.append(qint64(7));
    listAsRoomId.append(QList<qint64> { 1 });
    QByteArray truncated = summaryBytes(7, { { 3, { 10, 12 } } });
    truncated.chop(3);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString line;
    };
    const Case cases[] = {
        { "room id without list", roomWithoutList.toByteArray(), "Cannot read QList<qint64> by index 2" },
        { "user id of another type", wrongUserType.toByteArray(), "Cannot read qint64 by index 0" },
        { "list where a room id belongs", listAsRoomId.toByteArray(), "Cannot read qint64 by index 1" },
        { "truncated list", truncated, "Cannot create ArgList from QByteArray" },
        // A count far beyond the bytes: refused by the parse, nothing reserved.
        { "hostile count",
            QByteArray::fromHex("080700000000000000") + QByteArray::fromHex("080300000000000000")
                + QByteArray::fromHex("12ffffff7f0100000000000000"),
            "Cannot create ArgList from QByteArray" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(UnreadTextMessagesSummary::fromByteArray(c.bytes).isNull()) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "\"" + c.line + "\"" }) << c.what;
    }
}

TEST(UnreadTextMessagesSummaryTest, NullSummaryIsEmptyBytesBothWays)
{
    LogCapture log;
    EXPECT_TRUE(UnreadTextMessagesSummary().toByteArray().isEmpty());
    const UnreadTextMessagesSummary read = UnreadTextMessagesSummary::fromByteArray(QByteArray());
    EXPECT_TRUE(read.isNull());
    EXPECT_EQ(read.userId(), 0);
    EXPECT_TRUE(read.roomIdToUnreadTextMessageIds().isEmpty());
    EXPECT_TRUE(log.texts().isEmpty());
    // A summary with no rooms is not the null one and is written.
    EXPECT_FALSE(UnreadTextMessagesSummary(0, Rooms()).toByteArray().isEmpty());
}

TEST(UnreadTextMessagesSummaryTest, TextForm)
{
    EXPECT_EQ(UnreadTextMessagesSummary().toString(), "UnreadTextMessagesSummary[Null]");
    EXPECT_EQ(UnreadTextMessagesSummary(
                  7, Rooms { { 3, FlatSet<qint64> { 10, 12 } }, { 5, FlatSet<qint64> { 11 } } })
                  .toString(),
        "UnreadTextMessagesSummary[m_userId=7, m_roomIdToUnreadTextMessageIds={3:2,5:1}]");
}

} // namespace
