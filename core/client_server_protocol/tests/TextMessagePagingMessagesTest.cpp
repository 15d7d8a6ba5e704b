/*
 * Tests how the paging and listing requests and responses for text messages in a room read and
 * write their argument lists, and how message lists are cut to fit one frame. Requests are read
 * through parse, which also returns the log lines written while reading, so a refused body is
 * checked both by its null result and by its single wrongArgsLine. Response tests write with
 * toArgs inside a LogCapture to catch the overflow warnings, then read back with fromArgs to see
 * which message and attachment ids survived the byte budget kBudget.
 */
#include "LatestTextMessagesInRoomRequest.h"
#include "LatestTextMessagesInRoomResponse.h"
#include "TextMessagePagesRequest.h"
#include "TextMessagesRequest.h"
#include "TextMessagesResponse.h"
#include "id_maps/EntityIdToLastModifiedMap.h"
#include "impl/AttachmentSerializer.h"
#include "impl/TextMessageSerializer.h"
#include "prime/ByteArrayUtil.h"

#include "LogCapture.h"
#include "MessageChecks.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <climits>

using namespace client_server_protocol;

namespace {

// The serializer's byte limit for one list in a frame; every cut test sizes its messages against
// it.
constexpr int kBudget = TextMessageSerializer::MaxListSizeInFrame;
// A list item of a ByteArray: its tag and its 32-bit length before the bytes.
constexpr int kItemHeaderSize = 5;

// A message whose item in a message list is exactly `itemSize` bytes long.
TextMessage messageOfItemSize(qint64 id, int itemSize)
{
    // Measures the item of the same message with empty text, so the text length needed is the
    // difference: for itemSize 100 and an empty item of 60, the text is 40 letters. The tests rely
    // on each 'm' adding one byte to the item.
    const int emptyTextItemSize
        = kItemHeaderSize + int(TextMessageSerializer::toByteArray(sampleTextMessage(id, "")).size());
    return sampleTextMessage(id, QString(itemSize - emptyTextItemSize, QLatin1Char('m')));
}

// Lists ids in the set's own iteration order, so a whole cut result compares against one expected
// QList.
QList<qint64> ids(const TextMessageSet& set)
{
    QList<qint64> result;
    for (const TextMessage& message : set) {
        result.append(message.textMessageId());
    }
    return result;
}

// Same as for messages, so attachment survival can be checked by id.
QList<qint64> ids(const AttachmentSet& set)
{
    QList<qint64> result;
    for (const Attachment& attachment : set) {
        result.append(attachment.attachmentId());
    }
    return result;
}

// Writes each value with ByteArrayUtil::appendInt64, back to back with no count or separator,
// which is the body TextMessagesRequest reads as its id list.
QByteArray packed(const QList<qint64>& values)
{
    QByteArray bytes;
    for (qint64 value : values) {
        ByteArrayUtil::appendInt64(bytes, value);
    }
    return bytes;
}

} // namespace

// The page size is read only from a body of exactly three items.
TEST(TextMessagePagesRequestTest, PageSizeOnlyWithThreeItems)
{
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        qint32 pageSize;
    };
    // Two items read with the default page size 10, and so do four items, even with a String
    // third; only a String third of exactly three, or an Int32 room id, refuses the body.
    for (const Row& row :
        QList<Row> {
            { "two items", argsOf(qint32(1), qint64(22)), false, 10 },
            { "three items", argsOf(qint32(1), qint64(22), qint32(25)), false, 25 },
            { "four items", argsOf(qint32(1), qint64(22), qint32(25), qint32(0)), false, 10 },
            { "four items, String third", argsOf(qint32(1), qint64(22), QString("x"), qint32(0)), false, 10 },
            { "String third of three", argsOf(qint32(1), qint64(22), QString("25")), true, 0 },
            { "Int32 room", argsOf(qint32(1), qint32(22)), true, 0 },
        }) {
        const Parsed<TextMessagePagesRequest> read = parse<TextMessagePagesRequest>(row.args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        // A refused request still reports textMessagesPerPage 0, the value of a null request.
        EXPECT_EQ(read.message.textMessagesPerPage(), row.pageSize) << row.name;
        // Only a refused body logs, and then exactly one wrong-args line.
        EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
    }
    // Writing emits all three items, so the page size survives a round trip.
    EXPECT_EQ(TextMessagePagesRequest(1, 22, 25).toArgs(), argsOf(qint32(1), qint64(22), qint32(25)));
}

// Its null pair is labelled apart, so the null request prints every pair.
TEST(TextMessagePagesRequestTest, TextAlwaysShowsTheNullFlag)
{
    EXPECT_EQ(TextMessagePagesRequest().toString(),
        "TextMessagePagesRequest[isNull()=true, requestId()=0, m_roomId=0, m_textMessagesPerPage=0]");
    EXPECT_EQ(TextMessagePagesRequest(1, 22, 25).toString(),
        "TextMessagePagesRequest[isNull()=false, requestId()=1, m_roomId=22, m_textMessagesPerPage=25]");
}

// A page size of 0 or less would cut a room into one page per message, a
// response as large as the room; the handler pages with the bounded size.
TEST(TextMessagePagesRequestTest, PageSizeOfZeroOrLessIsBounded)
{
    // A room of 100 ids, used to count how many pages a given size yields.
    QMap<qint64, qint64> entries;
    for (qint64 id = 1; id <= 100; ++id) {
        entries.insert(id, 1000 + id);
    }
    const EntityIdToLastModifiedMap room(entries);
    struct Row
    {
        qint32 sent;
        qint32 bounded;
    };
    // Zero and every negative size down to INT_MIN become 10; positive sizes pass unchanged, up to
    // INT_MAX.
    for (const Row& row :
        QList<Row> { { 0, 10 }, { -1, 10 }, { INT_MIN, 10 }, { 1, 1 }, { 25, 25 }, { INT_MAX, INT_MAX } }) {
        const TextMessagePagesRequest request
            = parse<TextMessagePagesRequest>(argsOf(qint32(1), qint64(22), row.sent)).message;
        // The parsed value keeps what was sent; only the bounded accessor replaces it.
        EXPECT_EQ(request.textMessagesPerPage(), row.sent);
        EXPECT_EQ(request.boundedTextMessagesPerPage(), row.bounded) << row.sent;
    }
    // Page size 0 gives one page per id, 100 pages; the bounded size 10 gives 100 / 10 = 10 pages.
    EXPECT_EQ(room.toEntityPages(0).size(), 100);
    EXPECT_EQ(room.toEntityPages(TextMessagePagesRequest(1, 22, 0).boundedTextMessagesPerPage()).size(), 10);
}

// All four items are needed: request id, room id, the id after which messages are wanted, and the
// limit.
TEST(LatestTextMessagesInRoomRequestTest, AllFourItemsRequired)
{
    const LatestTextMessagesInRoomRequest read
        = parse<LatestTextMessagesInRoomRequest>(argsOf(qint32(1), qint64(22), qint64(300), qint32(50)))
              .message;
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.greaterThanTextMessageId(), 300);
    EXPECT_EQ(read.maxTextMessagesLimit(), 50);
    EXPECT_EQ(read.toString(),
        "LatestTextMessagesInRoomRequest[requestId()=1, m_roomId=22, "
        "m_greaterThanTextMessageId=300, m_maxTextMessagesLimit=50]");

    // Dropping the limit refuses the request, and a null request prints only Null.
    const ArgList threeItems = argsOf(qint32(1), qint64(22), qint64(300));
    const Parsed<LatestTextMessagesInRoomRequest> refused
        = parse<LatestTextMessagesInRoomRequest>(threeItems);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(threeItems) });
    EXPECT_EQ(refused.message.toString(), "LatestTextMessagesInRoomRequest[Null]");
}

// The reserved fourth item must be there but is never read.
TEST(LatestTextMessagesInRoomResponseTest, ReservedItem)
{
    const TextMessageSet messages({ sampleTextMessage(4) });
    const AttachmentSet attachments({ sampleAttachment(8, 4) });
    const LatestTextMessagesInRoomResponse sent(2, 22, messages, attachments);
    // The written form puts an empty QByteArray fourth, between the message list and the
    // attachment list.
    EXPECT_EQ(sent.toArgs(),
        argsOf(qint32(2), qint64(22), TextMessageSerializer::toByteArray(messages, kBudget), QByteArray(),
            AttachmentSerializer::toByteArray(attachments)));
    EXPECT_EQ(sent.toString(),
        "LatestTextMessagesInRoomResponse[m_requestId=2, m_error=ResponseError["
        "m_errorCode.name()=NoError, m_errorText=], m_roomId=22, m_textMessages.size()=1, "
        "m_attachments.size()=1]");

    // Because the fourth slot is skipped, even an Int32 there reads and both lists still come
    // through.
    const ArgList int32Reserved
        = argsOf(qint32(2), qint64(22), TextMessageSerializer::toByteArray(messages, kBudget), qint32(5),
            AttachmentSerializer::toByteArray(attachments));
    const Parsed<LatestTextMessagesInRoomResponse> read
        = parse<LatestTextMessagesInRoomResponse>(int32Reserved);
    EXPECT_FALSE(read.message.isNull());
    EXPECT_EQ(ids(read.message.textMessages()), (QList<qint64> { 4 }));
    EXPECT_EQ(ids(read.message.attachments()), (QList<qint64> { 8 }));

    // Four items, with the attachment list missing, refuse the response.
    const ArgList fourItems = argsOf(qint32(2), qint64(22), QByteArray(), QByteArray());
    const Parsed<LatestTextMessagesInRoomResponse> refused
        = parse<LatestTextMessagesInRoomResponse>(fourItems);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(fourItems) });

    // A message list that does not read fails the response.
    const ArgList badList = argsOf(qint32(2), qint64(22), QByteArray("junk"), QByteArray(), QByteArray());
    const Parsed<LatestTextMessagesInRoomResponse> badRead = parse<LatestTextMessagesInRoomResponse>(badList);
    EXPECT_TRUE(badRead.message.isNull());
    EXPECT_EQ(badRead.lines.last(), wrongArgsLine(badList));
}

// The latest messages obey the same byte budget as every message list the
// server sends, whatever limit the client asked for, and their attachments
// count against it: the body must fit a frame. The attachments of messages
// left out stay out too, and the client asks again from the last id it got.
TEST(LatestTextMessagesInRoomResponseTest, MessagesAndAttachmentsAreCutAtTheFrameBudget)
{
    // The cost of one attachment item; the rows leave exactly this much room for the attachment of
    // message 1.
    const int attachmentItemSize
        = kItemHeaderSize + int(AttachmentSerializer::toByteArray(sampleAttachment(10, 1)).size());
    // Two messages of this size plus their attachments fit, a third does not, since three of them
    // come to more than kBudget.
    const int half = kBudget / 2 - 2000;
    struct Row
    {
        const char* name;
        TextMessageSet messages;
        QList<qint64> writtenMessages;
        QList<qint64> writtenAttachments;
        QStringList warnings;
    };
    // In the first row the small message 4 is left out with 3, so the list stops at the first
    // message that does not fit instead of skipping past it. The last row writes all five
    // attachments for one message, so attachments of messages not in the set go along while there
    // is room, and the fourth row drops them once the budget is full.
    const QList<Row> rows = {
        { "messages past the budget",
            TextMessageSet({ messageOfItemSize(1, half), messageOfItemSize(2, half),
                messageOfItemSize(3, half), sampleTextMessage(4) }),
            { 1, 2 }, { 10, 20 }, { "2 TextMessages were not serialized due to buffer overflow." } },
        { "a message and its attachment exactly at the budget",
            TextMessageSet({ messageOfItemSize(1, kBudget - attachmentItemSize), sampleTextMessage(2) }),
            { 1 }, { 10 }, { "1 TextMessages were not serialized due to buffer overflow." } },
        { "its attachment takes a message one byte past the budget",
            TextMessageSet({ messageOfItemSize(1, kBudget - attachmentItemSize + 1), sampleTextMessage(2) }),
            {}, {}, { "2 TextMessages were not serialized due to buffer overflow." } },
        { "the whole set, no room for attachments of other messages",
            TextMessageSet({ messageOfItemSize(1, kBudget - attachmentItemSize) }), { 1 }, { 10 }, {} },
        { "the whole set with every attachment", TextMessageSet({ sampleTextMessage(4) }), { 4 },
            { 10, 20, 30, 40, 50 }, {} },
    };
    // Attachment 50 belongs to message 999, which no row contains.
    const AttachmentSet attachments({ sampleAttachment(10, 1), sampleAttachment(20, 2),
        sampleAttachment(30, 3), sampleAttachment(40, 4), sampleAttachment(50, 999) });
    for (const Row& row : rows) {
        LogCapture log;
        const ArgList args = LatestTextMessagesInRoomResponse(2, 22, row.messages, attachments).toArgs();
        EXPECT_EQ(log.texts(QtWarningMsg), row.warnings) << row.name;
        QByteArray messageBytes;
        QByteArray attachmentBytes;
        ASSERT_TRUE(args.get(2, &messageBytes));
        ASSERT_TRUE(args.get(4, &attachmentBytes));
        // The two lists together stay within the budget, and the whole serialized body stays below
        // a fixed frame limit.
        EXPECT_LE(messageBytes.size() + attachmentBytes.size(), kBudget) << row.name;
        EXPECT_LT(args.toByteArray().size(), 8388608) << row.name;

        // Reading back shows which ids were written, independent of the warning text.
        const LatestTextMessagesInRoomResponse read = LatestTextMessagesInRoomResponse::fromArgs(args);
        ASSERT_FALSE(read.isNull()) << row.name;
        EXPECT_EQ(ids(read.textMessages()), row.writtenMessages) << row.name;
        EXPECT_EQ(ids(read.attachments()), row.writtenAttachments) << row.name;
    }
}

TEST(TextMessagesRequestTest, PackedIds)
{
    // 20 bytes: two ids and 4 bytes that fill no group.
    const Parsed<TextMessagesRequest> trailing
        = parse<TextMessagesRequest>(argsOf(qint32(1), packed({ 9, 4 }) + QByteArray(4, '\x01')));
    // The 4 trailing bytes are dropped without refusal and without a log line.
    EXPECT_FALSE(trailing.message.isNull());
    // Ids come back sorted ascending, not in the order sent.
    EXPECT_EQ(trailing.message.textMessageIds(), (QList<qint64> { 4, 9 }));
    EXPECT_TRUE(trailing.lines.isEmpty());

    // Duplicates collapse, so 7, 3, 7 reads as 3, 7.
    EXPECT_EQ(parse<TextMessagesRequest>(argsOf(qint32(1), packed({ 7, 3, 7 }))).message.textMessageIds(),
        (QList<qint64> { 3, 7 }));
    // The sort is signed: LLONG_MIN comes before -1.
    EXPECT_EQ(
        parse<TextMessagesRequest>(argsOf(qint32(1), packed({ -1, LLONG_MIN }))).message.textMessageIds(),
        (QList<qint64> { LLONG_MIN, -1 }));

    // An empty body is a valid request for no messages.
    const Parsed<TextMessagesRequest> empty = parse<TextMessagesRequest>(argsOf(qint32(1), QByteArray()));
    EXPECT_FALSE(empty.message.isNull());
    EXPECT_TRUE(empty.message.textMessageIds().isEmpty());

    // Writing gives the ids as back-to-back 8-byte groups, the same form packed() builds.
    EXPECT_EQ(TextMessagesRequest(1, { 3, 7 }).toArgs(),
        argsOf(qint32(1),
            QByteArray::fromHex("0300000000000000"
                                "0700000000000000")));
    EXPECT_EQ(TextMessagesRequest(1, { 3, 7 }).toString(),
        "TextMessagesRequest[requestId()=1, m_textMessageIds.size()=2]");

    // A QList item in place of the packed bytes refuses the request.
    const ArgList listInstead = argsOf(qint32(1), QList<qint64> { 3 });
    const Parsed<TextMessagesRequest> refused = parse<TextMessagesRequest>(listInstead);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(listInstead) });
}

// The budget is inclusive: a list of exactly 7549747 bytes goes whole, one
// byte more and the message is left out.
TEST(TextMessagesResponseTest, ByteBudgetBoundary)
{
    struct Row
    {
        const char* name;
        TextMessageSet messages;
        QList<qint64> written;
        QStringList warnings;
    };
    // In the second row message 1 is over, so the small message 2 is left out too and the warning
    // counts both.
    const QList<Row> rows = {
        { "exactly the budget", TextMessageSet({ messageOfItemSize(1, kBudget) }), { 1 }, {} },
        { "first message one byte over",
            TextMessageSet({ messageOfItemSize(1, kBudget + 1), sampleTextMessage(2) }), {},
            { "2 TextMessages were not serialized due to buffer overflow." } },
        { "two that fit", TextMessageSet({ sampleTextMessage(1), sampleTextMessage(2) }), { 1, 2 }, {} },
    };
    for (const Row& row : rows) {
        LogCapture log;
        const ArgList args = TextMessagesResponse(3, row.messages).toArgs();
        EXPECT_EQ(log.texts(QtWarningMsg), row.warnings) << row.name;
        // The response always has three items, the third a reserved QByteArray.
        ASSERT_EQ(args.size(), 3) << row.name;
        // Starts non-empty so that an empty result proves get wrote it.
        QByteArray reserved("x");
        ASSERT_TRUE(args.get(2, &reserved));
        EXPECT_TRUE(reserved.isEmpty());
        // Even with every message left out, the response reads as non-null with an empty list.
        const TextMessagesResponse read = TextMessagesResponse::fromArgs(args);
        EXPECT_FALSE(read.isNull()) << row.name;
        EXPECT_EQ(ids(read.textMessages()), row.written) << row.name;
    }
}

TEST(TextMessagesResponseTest, ItemsAndText)
{
    const QByteArray list
        = TextMessageSerializer::toByteArray(TextMessageSet({ sampleTextMessage(3) }), kBudget);
    // Two items, without the reserved third, still read.
    const Parsed<TextMessagesResponse> twoItems = parse<TextMessagesResponse>(argsOf(qint32(3), list));
    EXPECT_FALSE(twoItems.message.isNull());
    EXPECT_EQ(ids(twoItems.message.textMessages()), (QList<qint64> { 3 }));
    EXPECT_EQ(twoItems.message.toString(),
        "TextMessagesResponse[m_requestId=3, m_error=ResponseError["
        "m_errorCode.name()=NoError, m_errorText=], m_textMessages.size()=1]");

    // A list that fails to decode refuses the response; other lines may come before the wrong-args
    // line, so only the last is compared.
    const ArgList badList = argsOf(qint32(3), QByteArray("junk"));
    const Parsed<TextMessagesResponse> refused = parse<TextMessagesResponse>(badList);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines.last(), wrongArgsLine(badList));
    // A null response prints Null and still its list size.
    EXPECT_EQ(TextMessagesResponse().toString(), "TextMessagesResponse[Null, m_textMessages.size()=0]");
}
