/*
 * Checks the sync requests and responses: summary checksums, pages, id-to-last-modified maps and
 * the users-to-rooms chart, for both text messages and attachments. Each test builds a message
 * from values, compares its toArgs() body with one built by argsOf, reads that body back with
 * fromArgs and checks the toString() text. Malformed bodies are read under a LogCapture, and the
 * critical lines are compared in order: a nested reader logs before the outer one, and each
 * refusing reader adds its own line. The helpers in the anonymous namespace build expected bodies
 * and pull the page size out of any of the three paged request types.
 */
#include "AttachmentIdToLastModifiedRequest.h"
#include "AttachmentIdToLastModifiedResponse.h"
#include "AttachmentPagesRequest.h"
#include "AttachmentPagesResponse.h"
#include "AttachmentSummaryChecksumsRequest.h"
#include "AttachmentSummaryChecksumsResponse.h"
#include "TextMessageIdToLastModifiedRequest.h"
#include "TextMessageIdToLastModifiedResponse.h"
#include "TextMessagePagesResponse.h"
#include "TextMessageSummaryChecksumsRequest.h"
#include "TextMessageSummaryChecksumsResponse.h"
#include "UsersToRoomsChartRequest.h"
#include "UsersToRoomsChartResponse.h"
#include "impl/NetworkMessageUtil.h"

#include "LogCapture.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <type_traits>

using namespace client_server_protocol;
using client_server_protocol_impl::NetworkMessageUtil;

namespace {

// The text a response built without an error prints for its error member; it is spliced into the
// expected toString() texts below.
const QString kNoErrorSync = "m_error=ResponseError[m_errorCode.name()=NoError, m_errorText=]";
// A short non-empty checksum, so that printed maps and pages show its hex text ab01 next to an
// empty one.
const QByteArray kChecksum = QByteArray::fromHex("ab01");

// The page size that each summary-checksum request reads from `args`, or
// -1 for the null object.
template <typename Request> qint32 pageSizeOf(const ArgList& args)
{
    // Every request type other than the text one, AttachmentPagesRequest included, takes the else
    // branch below, so it must have attachmentsPerPage().
    const Request request = Request::fromArgs(args);
    if (request.isNull()) {
        // -1 can never be a page size read from a body, so it marks a refused body apart from the
        // default 10 that short bodies give.
        return -1;
    }
    if constexpr (std::is_same_v<Request, TextMessageSummaryChecksumsRequest>) {
        return request.textMessagesPerPage();
    } else {
        return request.attachmentsPerPage();
    }
}

// Builds the 16-byte form of one id-to-last-modified entry: the key and then the value, each as 8
// little-endian bytes. The IdToLastModified responses write their map as such entries joined end
// to end, so packedPair(4, 1700) + packedPair(9, 1800) is a 32-byte map of two ids.
QByteArray packedPair(qint64 key, qint64 value)
{
    char entry[16];
    qToLittleEndian<qint64>(key, entry);
    qToLittleEndian<qint64>(value, entry + 8);
    return QByteArray(entry, sizeof(entry));
}

// One page with a checksum and one single-id page with an empty checksum, so both printed forms
// {1-50:ab01} and {51-51:} show up in the expected text.
EntityPageList samplePages()
{
    return EntityPageList(
        QList<EntityPage> { EntityPage(1, 50, kChecksum), EntityPage(51, 51, QByteArray()) });
}

} // namespace

// The page size is read only from a body of exactly the expected item
// count; any other count gives 10, even when the item is there.
TEST(SyncRequestsTest, PageSizesNeedTheExactItemCount)
{
    struct Case
    {
        // pageSize is -1 where the request must come out null and log one refusal.
        const char* name;
        ArgList args;
        qint32 pageSize;
    };
    // The summary body is [request id, page size Int32]. A page size of the wrong type refuses the
    // whole body, while a third item only makes the page size fall back to 10.
    const QList<Case> summaryCases = {
        { "request id only", argsOf(qint32(1)), 10 },
        { "two items", argsOf(qint32(1), qint32(25)), 25 },
        { "three items", argsOf(qint32(1), qint32(25), qint32(30)), 10 },
        { "page size an Int64", argsOf(qint32(1), qint64(25)), -1 },
        { "empty", ArgList(), -1 },
    };
    for (const Case& c : summaryCases) {
        LogCapture log;
        EXPECT_EQ(pageSizeOf<TextMessageSummaryChecksumsRequest>(c.args), c.pageSize) << c.name;
        EXPECT_EQ(pageSizeOf<AttachmentSummaryChecksumsRequest>(c.args), c.pageSize) << c.name;
        // Both request types read the same body, so a refused body gives two identical lines and
        // an accepted one gives none.
        const QStringList expectedLog
            = c.pageSize < 0 ? QStringList { wrongArgsLine(c.args), wrongArgsLine(c.args) } : QStringList();
        EXPECT_EQ(log.texts(QtCriticalMsg), expectedLog) << c.name;
    }

    // The pages body is [request id, room id Int64, page size Int32]: here the exact count is
    // three, so two or four items give 10, and a page size typed Int16 is refused.
    const QList<Case> pagesCases = {
        { "two items", argsOf(qint32(1), qint64(22)), 10 },
        { "three items", argsOf(qint32(1), qint64(22), qint32(15)), 15 },
        { "four items", argsOf(qint32(1), qint64(22), qint32(15), qint32(0)), 10 },
        { "page size an Int16", argsOf(qint32(1), qint64(22), qint16(15)), -1 },
        { "room missing", argsOf(qint32(1)), -1 },
    };
    for (const Case& c : pagesCases) {
        LogCapture log;
        EXPECT_EQ(pageSizeOf<AttachmentPagesRequest>(c.args), c.pageSize) << c.name;
        // Only one reader runs per case here, so a refusal is one line.
        EXPECT_EQ(log.texts(QtCriticalMsg).size(), c.pageSize < 0 ? 1 : 0) << c.name;
    }
    const AttachmentPagesRequest pages = AttachmentPagesRequest::fromArgs(argsOf(qint32(1), qint64(22)));
    EXPECT_EQ(pages.roomId(), 22);
    // A short body read this way writes the default page size back out, so re-writing it gives
    // three items, not two.
    EXPECT_EQ(pages.toArgs(), argsOf(qint32(1), qint64(22), qint32(10)));
}

TEST(SyncRequestsTest, Texts)
{
    // This one prints its null flag like any other member.
    EXPECT_EQ(TextMessageSummaryChecksumsRequest(3, 25).toString(),
        "TextMessageSummaryChecksumsRequest[isNull()=false, requestId()=3, m_textMessagesPerPage=25]");
    EXPECT_EQ(TextMessageSummaryChecksumsRequest().toString(),
        "TextMessageSummaryChecksumsRequest[isNull()=true, requestId()=0, m_textMessagesPerPage=0]");
    EXPECT_EQ(AttachmentSummaryChecksumsRequest(3, 25).toString(),
        "AttachmentSummaryChecksumsRequest[requestId()=3, m_attachmentsPerPage=25]");
    EXPECT_EQ(AttachmentSummaryChecksumsRequest().toString(), "AttachmentSummaryChecksumsRequest[Null]");
    EXPECT_EQ(AttachmentPagesRequest(3, 22, 15).toString(),
        "AttachmentPagesRequest[requestId()=3, m_roomId=22, m_attachmentsPerPage=15]");
    EXPECT_EQ(AttachmentPagesRequest().toString(), "AttachmentPagesRequest[Null]");
    // A backwards range prints its bounds as given, 40 then 10, with no reordering.
    EXPECT_EQ(TextMessageIdToLastModifiedRequest(3, 22, EntityIdRange(40, 10)).toString(),
        "TextMessageIdToLastModifiedRequest[requestId()=3, m_roomId=22, "
        "m_textMessageIdRange=EntityIdRange[40..10]]");
    EXPECT_EQ(AttachmentIdToLastModifiedRequest(3, 22, EntityIdRange(1, 9)).toString(),
        "AttachmentIdToLastModifiedRequest[requestId()=3, m_roomId=22, "
        "m_attachmentIdRange=EntityIdRange[1..9]]");
    EXPECT_EQ(TextMessageIdToLastModifiedRequest().toString(), "TextMessageIdToLastModifiedRequest[Null]");
    // Upper- and lower-case hex input both print as lower-case hex.
    EXPECT_EQ(UsersToRoomsChartRequest(3, QByteArray::fromHex("00ABff")).toString(),
        "UsersToRoomsChartRequest[requestId()=3, m_slaveChartChecksum=00abff]");
    EXPECT_EQ(UsersToRoomsChartRequest().toString(), "UsersToRoomsChartRequest[Null]");
}

TEST(SyncRequestsTest, IdRangesTravelAsSent)
{
    struct Case
    {
        const char* name;
        EntityIdRange range;
        ArgList body;
    };
    // Both id-range request types share one body: [request id, room id, first, last], with both
    // bounds as Int64.
    const QList<Case> cases = {
        { "backwards", EntityIdRange(40, 10), argsOf(qint32(3), qint64(22), qint64(40), qint64(10)) },
        // The null range writes its bounds and comes back as a range.
        { "null", EntityIdRange(), argsOf(qint32(3), qint64(22), qint64(0), qint64(0)) },
    };
    for (const Case& c : cases) {
        const TextMessageIdToLastModifiedRequest text(3, 22, c.range);
        EXPECT_EQ(text.toArgs(), c.body) << c.name;
        const AttachmentIdToLastModifiedRequest attachment(3, 22, c.range);
        EXPECT_EQ(attachment.toArgs(), c.body) << c.name;
        const EntityIdRange readText
            = TextMessageIdToLastModifiedRequest::fromArgs(c.body).textMessageIdRange();
        const EntityIdRange readAttachment
            = AttachmentIdToLastModifiedRequest::fromArgs(c.body).attachmentIdRange();
        // Bounds are compared one by one and not whole ranges, since in the null case the range
        // read back is not null while the one written is.
        for (const EntityIdRange& read : { readText, readAttachment }) {
            EXPECT_FALSE(read.isNull()) << c.name;
            EXPECT_EQ(read.first(), c.range.first()) << c.name;
            EXPECT_EQ(read.last(), c.range.last()) << c.name;
        }
    }

    // Without the last bound both readers refuse, each logging the same line.
    const ArgList threeItems = argsOf(qint32(3), qint64(22), qint64(1));
    LogCapture log;
    EXPECT_TRUE(TextMessageIdToLastModifiedRequest::fromArgs(threeItems).isNull());
    EXPECT_TRUE(AttachmentIdToLastModifiedRequest::fromArgs(threeItems).isNull());
    EXPECT_EQ(
        log.texts(QtCriticalMsg), (QStringList { wrongArgsLine(threeItems), wrongArgsLine(threeItems) }));
}

TEST(SyncRequestsTest, ChartRequest)
{
    const UsersToRoomsChartRequest read
        = UsersToRoomsChartRequest::fromArgs(UsersToRoomsChartRequest(3, kChecksum).toArgs());
    EXPECT_EQ(read.requestId(), 3);
    EXPECT_EQ(read.slaveChartChecksum(), kChecksum);
    // An empty checksum is still a valid ByteArray item, so the request is not null.
    EXPECT_FALSE(UsersToRoomsChartRequest::fromArgs(argsOf(qint32(3), QByteArray())).isNull());

    // A QString where the ByteArray checksum belongs is refused even though its text matches
    // kChecksum's hex.
    const ArgList checksumAsString = argsOf(qint32(3), QString("ab01"));
    LogCapture log;
    EXPECT_TRUE(UsersToRoomsChartRequest::fromArgs(checksumAsString).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine(checksumAsString) });
}

TEST(SyncResponsesTest, SummaryChecksums)
{
    const QMap<qint64, QByteArray> map { { 9, QByteArray() }, { 5, kChecksum } };
    const TextMessageSummaryChecksumsResponse text(4, map);
    const AttachmentSummaryChecksumsResponse attachment(4, map);
    // The body has no error item: just the request id and the map as one ByteArray from
    // NetworkMessageUtil::toByteArray.
    const ArgList body = argsOf(qint32(4), NetworkMessageUtil::toByteArray(map));
    EXPECT_EQ(text.toArgs(), body);
    EXPECT_EQ(attachment.toArgs(), body);
    EXPECT_EQ(TextMessageSummaryChecksumsResponse::fromArgs(body).roomIdToChecksumMap(), map);
    EXPECT_EQ(AttachmentSummaryChecksumsResponse::fromArgs(body).roomIdToChecksumMap(), map);
    // The map prints in ascending key order, room 5 before room 9, and an empty checksum prints
    // nothing after its colon.
    EXPECT_EQ(text.toString(),
        "TextMessageSummaryChecksumsResponse[m_requestId=4, " + kNoErrorSync
            + ", m_roomIdToChecksumMap={5:ab01, 9:}]");
    // A null response prints its null flag and still prints its (empty) map.
    EXPECT_EQ(AttachmentSummaryChecksumsResponse().toString(),
        "AttachmentSummaryChecksumsResponse[Null, m_roomIdToChecksumMap={}]");

    // A room given twice keeps its later checksum.
    const ArgList twice
        = argsOf(qint32(4), argsOf(qint64(5), QByteArray("a"), qint64(5), QByteArray("b")).toByteArray());
    EXPECT_EQ(TextMessageSummaryChecksumsResponse::fromArgs(twice).roomIdToChecksumMap(),
        (QMap<qint64, QByteArray> { { 5, "b" } }));

    // Three items cannot form key-value pairs, so the map reader logs the inner list first and
    // then the response reader logs the whole body.
    const ArgList oddItems = argsOf(qint64(5), QByteArray("a"), qint64(6));
    const ArgList badMap = argsOf(qint32(4), oddItems.toByteArray());
    LogCapture log;
    EXPECT_TRUE(AttachmentSummaryChecksumsResponse::fromArgs(badMap).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { wrongArgsLine(oddItems), wrongArgsLine(badMap) }));
}

TEST(SyncResponsesTest, Pages)
{
    // The pages body is [request id, room id, page list as one ByteArray]; both pages response
    // types write the same body.
    const ArgList body = argsOf(qint32(4), qint64(22), NetworkMessageUtil::toByteArray(samplePages()));
    EXPECT_EQ(TextMessagePagesResponse(4, 22, samplePages()).toArgs(), body);
    EXPECT_EQ(AttachmentPagesResponse(4, 22, samplePages()).toArgs(), body);
    const TextMessagePagesResponse text = TextMessagePagesResponse::fromArgs(body);
    EXPECT_EQ(text.roomId(), 22);
    EXPECT_EQ(text.textMessagePages(), samplePages());
    EXPECT_EQ(AttachmentPagesResponse::fromArgs(body).attachmentPages(), samplePages());
    EXPECT_EQ(text.toString(),
        "TextMessagePagesResponse[m_requestId=4, " + kNoErrorSync
            + ", m_roomId=22, m_textMessagePages=EntityPageList[{1-50:ab01}, {51-51:}]]");
    EXPECT_EQ(AttachmentPagesResponse().toString(),
        "AttachmentPagesResponse[Null, m_roomId=0, m_attachmentPages=EntityPageList[]]");

    // A page list holding a single Int64 is refused by the inner reader and then by the response
    // reader, in that order.
    const ArgList badPages = argsOf(qint32(4), qint64(22), argsOf(qint64(1)).toByteArray());
    LogCapture log;
    EXPECT_TRUE(TextMessagePagesResponse::fromArgs(badPages).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { wrongArgsLine(argsOf(qint64(1))), wrongArgsLine(badPages) }));
}

TEST(SyncResponsesTest, IdToLastModified)
{
    const EntityIdToLastModifiedMap map(QMap<qint64, qint64> { { 4, 1700 }, { 9, 1800 } });
    // The body is [request id, room id, first id, last id, map]; the map is raw packed 16-byte
    // entries, not an encoded ArgList.
    const ArgList body
        = argsOf(qint32(4), qint64(22), qint64(1), qint64(20), packedPair(4, 1700) + packedPair(9, 1800));
    EXPECT_EQ(TextMessageIdToLastModifiedResponse(4, 22, EntityIdRange(1, 20), map).toArgs(), body);
    EXPECT_EQ(AttachmentIdToLastModifiedResponse(4, 22, EntityIdRange(1, 20), map).toArgs(), body);
    const TextMessageIdToLastModifiedResponse text = TextMessageIdToLastModifiedResponse::fromArgs(body);
    EXPECT_EQ(text.roomId(), 22);
    EXPECT_EQ(text.requestedTextMessageIdRange(), EntityIdRange(1, 20));
    EXPECT_EQ(text.textMessageIdToLastModifiedMap(), map);
    EXPECT_EQ(AttachmentIdToLastModifiedResponse::fromArgs(body).attachmentIdToLastModifiedMap(), map);
    EXPECT_EQ(text.toString(),
        "TextMessageIdToLastModifiedResponse[m_requestId=4, " + kNoErrorSync
            + ", m_roomId=22, m_requestedTextMessageIdRange=EntityIdRange[1..20], "
              "m_textMessageIdToLastModifiedMap=EntityIdToLastModifiedMap[4:1700, 9:1800]]");
    // The null response prints its range as EntityIdRange[Null], unlike a range read from a body.
    EXPECT_EQ(AttachmentIdToLastModifiedResponse().toString(),
        "AttachmentIdToLastModifiedResponse[Null, m_roomId=0, "
        "m_requestedAttachmentIdRange=EntityIdRange[Null], "
        "m_attachmentIdToLastModifiedMap=EntityIdToLastModifiedMap[]]");

    // Of an id given twice the first time stays.
    const ArgList twice
        = argsOf(qint32(4), qint64(22), qint64(1), qint64(20), packedPair(5, 100) + packedPair(5, 200));
    EXPECT_EQ(AttachmentIdToLastModifiedResponse::fromArgs(twice).attachmentIdToLastModifiedMap().toMap(),
        (QMap<qint64, qint64> { { 5, 100 } }));

    struct Case
    {
        const char* name;
        ArgList args;
        QStringList log;
    };
    // An Int64 where the map ByteArray belongs: each reader logs only the refusal.
    const ArgList mapAsInt64 = argsOf(qint32(4), qint64(22), qint64(1), qint64(20), qint64(0));
    // 20 bytes is not a whole number of 16-byte entries, so the length is logged before the
    // refusal.
    const ArgList shortMap = argsOf(qint32(4), qint64(22), qint64(1), qint64(20), QByteArray(20, 'x'));
    const QList<Case> cases = {
        { "map an Int64", mapAsInt64, { wrongArgsLine(mapAsInt64) } },
        { "map of 20 bytes", shortMap, { "Invalid byteArray.length(): 20", wrongArgsLine(shortMap) } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(TextMessageIdToLastModifiedResponse::fromArgs(c.args).isNull()) << c.name;
        EXPECT_TRUE(AttachmentIdToLastModifiedResponse::fromArgs(c.args).isNull()) << c.name;
        // Each of the two readers logs the same lines, so the expected log is the case's lines
        // twice over.
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log + c.log) << c.name;
    }
}

TEST(SyncResponsesTest, UsersToRoomsChart)
{
    const UsersToRoomsChart chart(
        42, { { 1, 100 } }, { { 7, 300 } }, UserToRoomRelationSet({ sampleRelation(42, 7, true) }));
    // The chart is checked after the round trip by checksum and printed text, not member by
    // member.
    const UsersToRoomsChartResponse read
        = UsersToRoomsChartResponse::fromArgs(UsersToRoomsChartResponse(4, chart).toArgs());
    ASSERT_FALSE(read.isNull());
    EXPECT_FALSE(read.chart().isNull());
    EXPECT_EQ(read.chart().checksum(), chart.checksum());
    EXPECT_EQ(read.toString(),
        "UsersToRoomsChartResponse[m_requestId=4, " + kNoErrorSync + ", m_chart=" + chart.toString() + "]");

    // The client's copy is current: the null chart, as an empty item.
    const UsersToRoomsChartResponse current(4, UsersToRoomsChart());
    // The null chart is written as an empty ByteArray, and reading it gives a non-null response
    // whose chart is null.
    EXPECT_EQ(current.toArgs(), argsOf(qint32(4), QByteArray()));
    const UsersToRoomsChartResponse currentRead = UsersToRoomsChartResponse::fromArgs(current.toArgs());
    EXPECT_FALSE(currentRead.isNull());
    EXPECT_TRUE(currentRead.chart().isNull());
    EXPECT_EQ(UsersToRoomsChartResponse().toString(),
        "UsersToRoomsChartResponse[Null, m_chart=UsersToRoomsChart[Null]]");

    // A single byte that does not decode as an argument list: the chart reader logs first, then
    // the response reader logs the body.
    const ArgList notAChart = argsOf(qint32(4), QByteArray::fromHex("ff"));
    LogCapture log;
    EXPECT_TRUE(UsersToRoomsChartResponse::fromArgs(notAChart).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "Cannot create args", wrongArgsLine(notAChart) }));
}

// None of these responses carries an error: their bodies have no error item
// and a refused request of theirs gets no response of its own type.
TEST(SyncResponsesTest, NoErrorResponses)
{
    const ResponseError denied("denied");
    // One of each sync request type; none has a response type that can carry an error.
    const QList<std::shared_ptr<Request>> requests = {
        std::make_shared<TextMessageSummaryChecksumsRequest>(1, 10),
        std::make_shared<AttachmentSummaryChecksumsRequest>(1, 10),
        std::make_shared<AttachmentPagesRequest>(1, 2, 10),
        std::make_shared<TextMessageIdToLastModifiedRequest>(1, 2, EntityIdRange(1, 2)),
        std::make_shared<AttachmentIdToLastModifiedRequest>(1, 2, EntityIdRange(1, 2)),
        std::make_shared<UsersToRoomsChartRequest>(1, QByteArray()),
    };
    LogCapture log;
    for (const auto& request : requests) {
        EXPECT_TRUE(NetworkMessage::createErrorResponse(*request, denied).isNull())
            << qPrintable(request->toString());
    }
    // Refusing to build these error responses is not logged at any level.
    EXPECT_TRUE(log.texts().isEmpty());
    // An empty map is written as an empty ByteArray, with no error item before it.
    EXPECT_EQ(TextMessageSummaryChecksumsResponse(1, {}).toArgs(), argsOf(qint32(1), QByteArray()));
    // The chart response body is only [request id, chart]: two items, no error item.
    EXPECT_EQ(UsersToRoomsChartResponse(1, UsersToRoomsChart()).toArgs().size(), 2);
}
