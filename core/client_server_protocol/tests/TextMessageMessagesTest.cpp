/*
 * Checks the text message requests and responses: create, update, delete, read timestamps, issue
 * assignees and the paged listing of a room. Each test builds a message from values, compares its
 * toArgs() body with one built by argsOf, reads it back with fromArgs and checks the toString()
 * text. Malformed bodies are read under a LogCapture whose critical lines are compared in order.
 * An enum item out of range falls back to a default value and logs, while a wrong item type or a
 * missing item gives a null message. Error responses come from
 * NetworkMessage::createErrorResponse, which builds a typed response for some requests and returns
 * null for the listing request.
 */
#include "CreateTextMessageRequest.h"
#include "CreateTextMessageResponse.h"
#include "DeleteTextMessageRequest.h"
#include "SetIssueAssigneesRequest.h"
#include "SetTextMessagesReadTimestampsRequest.h"
#include "TextMessagesInRoomRequest.h"
#include "TextMessagesInRoomResponse.h"
#include "UpdateTextMessageRequest.h"
#include "UpdateTextMessageResponse.h"
#include "impl/AttachmentSerializer.h"
#include "impl/TextMessageSerializer.h"

#include "LogCapture.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <climits>

using namespace client_server_protocol;

namespace {

// A valid properties item for bodies built by hand; only its presence and type matter to the
// readers.
const QByteArray kProperties = TextMessageProperties().toByteArray();
// The text a response built without an error prints for its error member, spliced into the
// expected toString() texts.
const QString kNoErrorText = "m_error=ResponseError[m_errorCode.name()=NoError, m_errorText=]";

} // namespace

TEST(CreateTextMessageRequestTest, RoundTripAndTexts)
{
    // The body is [request id, room id, parent id, type Int16, markup Int8, text, properties];
    // here Meeting travels as 512 and TextHtml as 2, and the non-ASCII text comes back unchanged.
    const CreateTextMessageRequest written(
        7, 22, 9, TextMessageType::Meeting, TextMarkupType::TextHtml, "hi ✓", QByteArray("blob"));
    const CreateTextMessageRequest read = CreateTextMessageRequest::fromArgs(written.toArgs());
    EXPECT_EQ(read.toArgs(),
        argsOf(qint32(7), qint64(22), qint64(9), qint16(512), qint8(2), QString("hi ✓"), QByteArray("blob")));
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.requestId(), 7);
    EXPECT_EQ(read.roomId(), 22);
    EXPECT_EQ(read.parentTextMessageId(), 9);
    EXPECT_EQ(read.textMessageType(), TextMessageType::Meeting);
    EXPECT_EQ(read.textMarkupType(), TextMarkupType::TextHtml);
    EXPECT_EQ(read.text(), "hi ✓");
    EXPECT_EQ(read.properties(), "blob");
    // Properties print only by their length, never by their content.
    EXPECT_EQ(read.toString(),
        "CreateTextMessageRequest[requestId()=7, m_roomId=22, m_parentTextMessageId=9, "
        "m_textMessageType.name()=Meeting, m_textMarkupType.name()=TextHtml, m_text=hi ✓, "
        "m_properties.length()=4]");
    const CreateTextMessageRequest null;
    EXPECT_EQ(null.toString(), "CreateTextMessageRequest[Null]");
    // A null request still reports the enum defaults, Regular and TextPlain.
    EXPECT_EQ(null.textMessageType(), TextMessageType::Regular);
    EXPECT_EQ(null.textMarkupType(), TextMarkupType::TextPlain);
}

TEST(CreateTextMessageRequestTest, EnumFallbacksAndMalformedBodies)
{
    const QString t = "t";
    const ArgList markupInt16 = argsOf(qint32(1), qint64(2), qint64(0), qint16(0), qint16(1), t, kProperties);
    const ArgList noProperties = argsOf(qint32(1), qint64(2), qint64(0), qint16(0), qint8(1), t);
    struct Case
    {
        const char* name;
        ArgList args;
        bool isNull;
        TextMessageType::Value type;
        TextMarkupType::Value markup;
        QStringList log;
    };
    // An out-of-range type or markup keeps the request non-null: it falls back to Regular or
    // TextPlain and logs the raw value. Here markup 3 is valid and reads as TextMarkdown even
    // though type 300 is not.
    const QList<Case> cases = {
        { "type 300", argsOf(qint32(1), qint64(2), qint64(0), qint16(300), qint8(3), t, kProperties), false,
            TextMessageType::Regular, TextMarkupType::TextMarkdown, { "Unexpected value: 300" } },
        // Markup is converted first.
        { "both out of range", argsOf(qint32(1), qint64(2), qint64(0), qint16(7), qint8(9), t, kProperties),
            false, TextMessageType::Regular, TextMarkupType::TextPlain,
            { "Unexpected value: 9", "Unexpected value: 7" } },
        { "eighth item ignored",
            argsOf(qint32(1), qint64(2), qint64(0), qint16(256), qint8(4), t, kProperties, t), false,
            TextMessageType::Issue, TextMarkupType::TextCode, {} },
        { "markup an Int16", markupInt16, true, TextMessageType::Regular, TextMarkupType::TextPlain,
            { wrongArgsLine(markupInt16) } },
        { "properties missing", noProperties, true, TextMessageType::Regular, TextMarkupType::TextPlain,
            { wrongArgsLine(noProperties) } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const CreateTextMessageRequest request = CreateTextMessageRequest::fromArgs(c.args);
        EXPECT_EQ(request.isNull(), c.isNull) << c.name;
        // type() reports the message type even for a null request.
        EXPECT_EQ(request.type(), NetworkMessageType::CreateTextMessageRequest) << c.name;
        EXPECT_EQ(request.textMessageType(), c.type) << c.name;
        EXPECT_EQ(request.textMarkupType(), c.markup) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }
}

TEST(UpdateTextMessageRequestTest, RoundTripTextsAndMalformedBodies)
{
    const UpdateTextMessageRequest written(
        7, 1234, TextMessageType::Issue, TextMarkupType::TextLatex, "x", QByteArray(3, 'p'));
    const UpdateTextMessageRequest read = UpdateTextMessageRequest::fromArgs(written.toArgs());
    EXPECT_EQ(read.toArgs(),
        argsOf(qint32(7), qint64(1234), qint16(256), qint8(5), QString("x"), QByteArray(3, 'p')));
    EXPECT_EQ(read.textMessageId(), 1234);
    // Unlike the create request, properties print as size() here.
    EXPECT_EQ(read.toString(),
        "UpdateTextMessageRequest[requestId()=7, m_textMessageId=1234, "
        "m_textMessageType.name()=Issue, m_textMarkupType.name()=TextLatex, m_text=x, "
        "m_properties.size()=3]");
    EXPECT_EQ(UpdateTextMessageRequest().toString(), "UpdateTextMessageRequest[Null]");

    LogCapture log;
    // Type 1 and markup 0 are both out of range: each falls back, and markup is logged first, as
    // in the create request.
    const UpdateTextMessageRequest fallback = UpdateTextMessageRequest::fromArgs(
        argsOf(qint32(7), qint64(1), qint16(1), qint8(0), QString(), kProperties));
    EXPECT_FALSE(fallback.isNull());
    EXPECT_EQ(fallback.textMessageType(), TextMessageType::Regular);
    EXPECT_EQ(fallback.textMarkupType(), TextMarkupType::TextPlain);
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "Unexpected value: 0", "Unexpected value: 1" }));

    // The text message id must be an Int64; an Int32 there refuses the body.
    const ArgList idAsInt32 = argsOf(qint32(7), qint32(1), qint16(0), qint8(1), QString(), kProperties);
    LogCapture wrong;
    EXPECT_TRUE(UpdateTextMessageRequest::fromArgs(idAsInt32).isNull());
    EXPECT_EQ(wrong.texts(QtCriticalMsg), QStringList { wrongArgsLine(idAsInt32) });
}

TEST(DeleteTextMessageRequestTest, BodyAndTextWithoutRequestId)
{
    const DeleteTextMessageRequest read = DeleteTextMessageRequest::fromArgs(argsOf(qint32(4), qint64(99)));
    EXPECT_EQ(read.requestId(), 4);
    EXPECT_EQ(read.textMessageId(), 99);
    EXPECT_EQ(read.toArgs(), argsOf(qint32(4), qint64(99)));
    // This request's text leaves out its request id.
    EXPECT_EQ(read.toString(), "DeleteTextMessageRequest[m_textMessageId=99]");
    EXPECT_EQ(DeleteTextMessageRequest().toString(), "DeleteTextMessageRequest[Null]");

    LogCapture log;
    // Without the text message id the body is refused; the log shows the list as ArgList[Int32:4].
    EXPECT_TRUE(DeleteTextMessageRequest::fromArgs(argsOf(qint32(4))).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine("ArgList[Int32:4]") });
}

TEST(SetTextMessagesReadTimestampsRequestTest, OptionalTimesAndTheirCount)
{
    const QList<qint64> ids { 9, 3, 9 };
    // Valid ids with the times typed as an Int16 list, so only the second list's type makes the
    // body wrong.
    const ArgList idsInt32List = argsOf(qint32(1), ids, QList<qint16> { 1, 2, 3 });
    const ArgList noIds = argsOf(qint32(1));
    struct Case
    {
        const char* name;
        ArgList args;
        bool isNull;
        QList<qint64> timestamps;
        QStringList log;
    };
    // The times item may be missing or empty; otherwise it must hold one time per id, so two times
    // for three ids give a null request and a size line, not a wrong-args line. The duplicate id 9
    // is kept.
    const QList<Case> cases = {
        { "two items", argsOf(qint32(1), ids), false, {}, {} },
        { "empty times", argsOf(qint32(1), ids, QList<qint64>()), false, {}, {} },
        { "one time per id", argsOf(qint32(1), ids, QList<qint64> { 30, 10, 20 }), false, { 30, 10, 20 },
            {} },
        { "fewer times than ids", argsOf(qint32(1), ids, QList<qint64> { 30, 10 }), true, {},
            { "Wrong readTimestamps size" } },
        { "times not Int64List", idsInt32List, true, {}, { wrongArgsLine(idsInt32List) } },
        { "ids missing", noIds, true, {}, { wrongArgsLine(noIds) } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const SetTextMessagesReadTimestampsRequest request
            = SetTextMessagesReadTimestampsRequest::fromArgs(c.args);
        EXPECT_EQ(request.isNull(), c.isNull) << c.name;
        EXPECT_EQ(request.readTimestamps(), c.timestamps) << c.name;
        // The ids pair with the times by position: never sorted.
        EXPECT_EQ(request.textMessageIds(), c.isNull ? QList<qint64>() : ids) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }

    // The times item is always written.
    const SetTextMessagesReadTimestampsRequest request(5, ids, {});
    // An empty times list is still written as its own item.
    EXPECT_EQ(request.toArgs(), argsOf(qint32(5), ids, QList<qint64>()));
    EXPECT_EQ(request.toString(),
        "SetTextMessagesReadTimestampsRequest[requestId()=5, m_textMessageIds.size()=3, "
        "m_readTimestamps.size()=0]");
    EXPECT_EQ(
        SetTextMessagesReadTimestampsRequest().toString(), "SetTextMessagesReadTimestampsRequest[Null]");
}

TEST(SetIssueAssigneesRequestTest, AssigneesAreSortedAndUnique)
{
    // Reading from a body sorts the ids and drops duplicates: 7, 3, 7, 5 becomes 3, 5, 7.
    const SetIssueAssigneesRequest read
        = SetIssueAssigneesRequest::fromArgs(argsOf(qint32(2), qint64(40), QList<qint64> { 7, 3, 7, 5 }));
    EXPECT_EQ(read.issueAssigneesUserIds(), (QList<qint64> { 3, 5, 7 }));
    EXPECT_EQ(read.toString(),
        "SetIssueAssigneesRequest[requestId()=2, m_textMessageId=40, "
        "m_issueAssigneesUserIds={3,5,7}]");
    // A value constructor keeps the order given.
    EXPECT_EQ(SetIssueAssigneesRequest(2, 40, { 7, 3 }).toArgs(),
        argsOf(qint32(2), qint64(40), QList<qint64> { 7, 3 }));
    EXPECT_EQ(SetIssueAssigneesRequest().toString(), "SetIssueAssigneesRequest[Null]");

    // The assignee list is required, and leaving it out refuses the body.
    const ArgList noList = argsOf(qint32(2), qint64(40));
    LogCapture log;
    EXPECT_TRUE(SetIssueAssigneesRequest::fromArgs(noList).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine(noList) });
}

TEST(TextMessagesInRoomRequestTest, DirectionTravelsAsBool)
{
    struct Case
    {
        qint32 direction;
        bool onWire;
        qint32 readBack;
        const char* text;
    };
    // The direction is written as a bool that is true only for Next. Any other value, such as 5 or
    // -1, goes out as false, reads back as Previous and already prints as Previous before it is
    // sent.
    const QList<Case> cases = {
        { TextMessagesInRoomRequest::Next, true, TextMessagesInRoomRequest::Next, "Next" },
        { TextMessagesInRoomRequest::Previous, false, TextMessagesInRoomRequest::Previous, "Previous" },
        { 5, false, TextMessagesInRoomRequest::Previous, "Previous" },
        { -1, false, TextMessagesInRoomRequest::Previous, "Previous" },
    };
    for (const Case& c : cases) {
        const TextMessagesInRoomRequest written(3, 22, 9, 500, 50, c.direction);
        // The body is [request id, room id, parent id, boundary id Int64, limit Int32, direction
        // bool].
        EXPECT_EQ(
            written.toArgs(), argsOf(qint32(3), qint64(22), qint64(9), qint64(500), qint32(50), c.onWire));
        const TextMessagesInRoomRequest read = TextMessagesInRoomRequest::fromArgs(written.toArgs());
        EXPECT_EQ(read.direction(), c.readBack) << c.direction;
        EXPECT_EQ(read.parentTextMessageId(), 9);
        EXPECT_EQ(read.boundaryTextMessageId(), 500);
        EXPECT_EQ(read.maxTextMessagesLimit(), 50);
        EXPECT_EQ(written.toString(),
            QString("TextMessagesInRoomRequest[requestId()=3, m_roomId=22, "
                    "m_parentTextMessageId=9, m_boundaryTextMessageId=500, "
                    "m_maxTextMessagesLimit=50, m_direction=%1]")
                .arg(c.text));
    }
    EXPECT_EQ(TextMessagesInRoomRequest().toString(), "TextMessagesInRoomRequest[Null]");

    // The direction must be a Bool item; an Int32 1 refuses the body.
    const ArgList directionInt32
        = argsOf(qint32(3), qint64(22), qint64(9), qint64(500), qint32(50), qint32(1));
    LogCapture log;
    EXPECT_TRUE(TextMessagesInRoomRequest::fromArgs(directionInt32).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine(directionInt32) });
}

// The client chooses the page size; the engine is asked for a bounded one.
TEST(TextMessagesInRoomRequestTest, LimitIsBoundedForTheHandler)
{
    // The raw limit is kept as asked, while the bounded one is clamped into 0..1000: INT_MIN and
    // -5 give 0, and 1001 and INT_MAX give 1000.
    const QList<std::pair<qint32, qint32>> cases = {
        { INT_MIN, 0 },
        { -5, 0 },
        { 0, 0 },
        { 50, 50 },
        { 1000, 1000 },
        { 1001, 1000 },
        { INT_MAX, 1000 },
    };
    for (const auto& [asked, bounded] : cases) {
        const TextMessagesInRoomRequest request(1, 2, 0, 0, asked, TextMessagesInRoomRequest::Next);
        EXPECT_EQ(request.maxTextMessagesLimit(), asked);
        EXPECT_EQ(request.boundedMaxTextMessagesLimit(), bounded) << asked;
    }
}

TEST(CreateAndUpdateTextMessageResponseTest, IdIsMinusOneWithoutSuccess)
{
    // Without a created or updated message, for example in a null or refused response, the id is
    // -1.
    EXPECT_EQ(
        CreateTextMessageResponse().toString(), "CreateTextMessageResponse[Null, m_createdTextMessageId=-1]");
    // The null response writes request id 0, an empty ByteArray as its error item, and -1.
    EXPECT_EQ(CreateTextMessageResponse().toArgs(), argsOf(qint32(0), QByteArray(), qint64(-1)));
    EXPECT_EQ(
        UpdateTextMessageResponse().toString(), "UpdateTextMessageResponse[Null, m_updatedTextMessageId=-1]");

    const ResponseError denied("denied");
    const QSharedPointer<Response> refused
        = NetworkMessage::createErrorResponse(CreateTextMessageRequest(6, 1, 0, TextMessageType::Regular,
                                                  TextMarkupType::TextPlain, "x", kProperties),
            denied);
    ASSERT_FALSE(refused.isNull());
    EXPECT_EQ(refused->type(), NetworkMessageType::CreateTextMessageResponse);
    // An error response keeps the request's id, writes the error's bytes and then -1 as the id.
    EXPECT_EQ(refused->toArgs(), argsOf(qint32(6), denied.toByteArray(), qint64(-1)));
    EXPECT_EQ(refused->toString(),
        "CreateTextMessageResponse[m_requestId=6, m_error=ResponseError[m_errorCode.name()="
        "CommonError, m_errorText=denied], m_createdTextMessageId=-1]");
    const QSharedPointer<Response> refusedUpdate = NetworkMessage::createErrorResponse(
        UpdateTextMessageRequest(8, 1, TextMessageType::Regular, TextMarkupType::TextPlain, "x", kProperties),
        denied);
    ASSERT_FALSE(refusedUpdate.isNull());
    EXPECT_EQ(refusedUpdate->toArgs(), argsOf(qint32(8), denied.toByteArray(), qint64(-1)));

    const CreateTextMessageResponse created
        = CreateTextMessageResponse::fromArgs(CreateTextMessageResponse(6, 1234).toArgs());
    EXPECT_EQ(created.createdTextMessageId(), 1234);
    EXPECT_EQ(created.error(), ResponseError());
    EXPECT_EQ(created.toString(),
        "CreateTextMessageResponse[m_requestId=6, " + kNoErrorText + ", m_createdTextMessageId=1234]");
    // Reading a body with an error keeps both the error and the -1 id.
    const UpdateTextMessageResponse updated
        = UpdateTextMessageResponse::fromArgs(argsOf(qint32(6), denied.toByteArray(), qint64(-1)));
    EXPECT_EQ(updated.error(), denied);
    EXPECT_EQ(updated.updatedTextMessageId(), -1);

    // Without the id item the body is refused, and the null response still reports -1.
    const ArgList noId = argsOf(qint32(6), QByteArray());
    LogCapture log;
    const CreateTextMessageResponse wrong = CreateTextMessageResponse::fromArgs(noId);
    EXPECT_TRUE(wrong.isNull());
    EXPECT_EQ(wrong.createdTextMessageId(), -1);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine(noId) });
}

// The three plain responses: [request id, error], their error responses and
// their refusals.
TEST(PlainTextMessageResponsesTest, BodiesAndErrorResponses)
{
    const ResponseError denied("denied");
    // Each of these requests is paired with the response type its error response must have.
    const QList<std::pair<std::shared_ptr<Request>, NetworkMessageType>> requests = {
        { std::make_shared<DeleteTextMessageRequest>(5, 1), NetworkMessageType::DeleteTextMessageResponse },
        { std::make_shared<SetTextMessagesReadTimestampsRequest>(5, QList<qint64> { 1 }, QList<qint64> {}),
            NetworkMessageType::SetTextMessagesReadTimestampsResponse },
        { std::make_shared<SetIssueAssigneesRequest>(5, 1, QList<qint64> { 2 }),
            NetworkMessageType::SetIssueAssigneesResponse },
    };
    for (const auto& [request, responseType] : requests) {
        const QSharedPointer<Response> response = NetworkMessage::createErrorResponse(*request, denied);
        ASSERT_FALSE(response.isNull());
        EXPECT_EQ(response->type(), responseType);
        // These responses carry only the request id and the error, with no further item.
        EXPECT_EQ(response->toArgs(), argsOf(qint32(5), denied.toByteArray()));
        // The expected text is derived from the response type's name, so the same check covers all
        // three types.
        const QString name = responseType.name();
        EXPECT_EQ(response->toString(),
            name
                + "[m_requestId=5, m_error=ResponseError[m_errorCode.name()=CommonError, "
                  "m_errorText=denied]]");
    }
    EXPECT_EQ(DeleteTextMessageResponse().toString(), "DeleteTextMessageResponse[Null]");
    EXPECT_EQ(
        SetTextMessagesReadTimestampsResponse::fromArgs(argsOf(qint32(9), denied.toByteArray())).error(),
        denied);
    LogCapture log;
    // A body without its error item is refused.
    EXPECT_TRUE(SetIssueAssigneesResponse::fromArgs(argsOf(qint32(9))).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { wrongArgsLine("ArgList[Int32:9]") });
}

TEST(TextMessagesInRoomResponseTest, RoundTripAndEmptyPage)
{
    // The body is [request id, room id, parent id, messages, attachments, comment counts], with
    // the last three each as one ByteArray.
    const TextMessagesInRoomResponse written(4, 22, 9,
        TextMessageSet({ sampleTextMessage(6), sampleTextMessage(3) }),
        AttachmentSet({ sampleAttachment(8, 6) }), { { 3, 2 }, { 6, 0 } });
    const TextMessagesInRoomResponse read = TextMessagesInRoomResponse::fromArgs(written.toArgs());
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.requestId(), 4);
    EXPECT_EQ(read.roomId(), 22);
    EXPECT_EQ(read.parentMessageId(), 9);
    EXPECT_EQ(read.textMessages().textMessages(), written.textMessages().textMessages());
    EXPECT_EQ(read.attachments().attachments(), written.attachments().attachments());
    EXPECT_EQ(read.commentCountByMessageId(),
        (TextMessagesInRoomResponse::CommentCountByMessageId { { 3, 2 }, { 6, 0 } }));
    // Sets and counts print only their sizes.
    EXPECT_EQ(read.toString(),
        "TextMessagesInRoomResponse[m_requestId=4, " + kNoErrorText
            + ", m_roomId=22, "
              "m_parentMessageId=9, m_textMessages.size()=2, m_attachments.size()=1, "
              "m_commentCountByMessageId.size()=2]");
    EXPECT_EQ(TextMessagesInRoomResponse().toString(),
        "TextMessagesInRoomResponse[Null, m_roomId=0, m_parentMessageId=0, m_textMessages.size()=0, "
        "m_attachments.size()=0, m_commentCountByMessageId.size()=0]");

    const TextMessagesInRoomResponse empty(4, 22, 0, TextMessageSet(), AttachmentSet(), {});
    // Empty sets are written as empty ByteArrays, but no comment counts are written as an encoded
    // list holding only the count 0, so the three empty items differ.
    const ArgList emptyBody = argsOf(
        qint32(4), qint64(22), qint64(0), QByteArray(), QByteArray(), argsOf(qint32(0)).toByteArray());
    EXPECT_EQ(empty.toArgs(), emptyBody);
    const TextMessagesInRoomResponse emptyRead = TextMessagesInRoomResponse::fromArgs(emptyBody);
    EXPECT_FALSE(emptyRead.isNull());
    EXPECT_TRUE(emptyRead.textMessages().isEmpty());
    EXPECT_TRUE(emptyRead.commentCountByMessageId().isEmpty());
}

TEST(TextMessagesInRoomResponseTest, MalformedForms)
{
    const auto body
        = [](const QByteArray& textMessages, const QByteArray& attachments, const QByteArray& counts) {
              // The counts item is an encoded list: a count Int32, then that many pairs of message
              // id Int64 and comment count Int32.
              return argsOf(qint32(4), qint64(22), qint64(0), textMessages, attachments, counts);
          };
    const QByteArray noCounts = argsOf(qint32(0)).toByteArray();
    struct Case
    {
        const char* name;
        ArgList args;
        QStringList readerLines;
    };
    // Faults in the counts item log only the body's refusal, while a bad message or attachment
    // list first logs its reader's quoted line. A negative count, too few pairs, a missing counts
    // item and wrongly typed items all refuse the body.
    const QList<Case> cases = {
        { "count -1", body({}, {}, argsOf(qint32(-1)).toByteArray()), {} },
        { "count 2 with one pair", body({}, {}, argsOf(qint32(2), qint64(3), qint32(1)).toByteArray()), {} },
        { "count item missing", body({}, {}, QByteArray()), {} },
        { "count of another type", body({}, {}, argsOf(qint64(3), qint64(3), qint32(1)).toByteArray()), {} },
        { "pair of another type", body({}, {}, argsOf(qint32(1), qint32(3), qint32(1)).toByteArray()), {} },
        { "message list no list", body(QByteArray::fromHex("ff"), {}, noCounts),
            { quoted("Cannot create ArgList from QByteArray") } },
        { "attachment list item no ByteArray", body({}, argsOf(qint64(1)).toByteArray(), noCounts),
            { quoted("Cannot read QByteArray by index 0") } },
        { "five items", argsOf(qint32(4), qint64(22), qint64(0), QByteArray(), QByteArray()), {} },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(TextMessagesInRoomResponse::fromArgs(c.args).isNull()) << c.name;
        // The reader lines come before the body's refusal.
        EXPECT_EQ(log.texts(QtCriticalMsg), c.readerLines + QStringList { wrongArgsLine(c.args) }) << c.name;
    }

    // A huge count with few pairs fails at the first missing pair.
    const ArgList hugeCount = body({}, {}, argsOf(qint32(INT_MAX), qint64(3), qint32(1)).toByteArray());
    LogCapture log;
    EXPECT_TRUE(TextMessagesInRoomResponse::fromArgs(hugeCount).isNull());

    // A repeated message id keeps its later count; items after the pairs
    // are ignored.
    const TextMessagesInRoomResponse repeated = TextMessagesInRoomResponse::fromArgs(body(
        {}, {}, argsOf(qint32(2), qint64(3), qint32(1), qint64(3), qint32(7), QString("x")).toByteArray()));
    EXPECT_EQ(repeated.commentCountByMessageId(),
        (TextMessagesInRoomResponse::CommentCountByMessageId { { 3, 7 } }));
}

// A page never outgrows the frame: the message list is cut to the frame
// budget and the cut is logged.
TEST(TextMessagesInRoomResponseTest, PageIsCutToTheFrame)
{
    // Each text is a third of the frame budget, so three messages with their other fields outgrow
    // it and only two fit.
    const QString large(TextMessageSerializer::MaxListSizeInFrame / 3, 'y');
    const TextMessagesInRoomResponse response(4, 22, 0,
        TextMessageSet(
            { sampleTextMessage(1, large), sampleTextMessage(2, large), sampleTextMessage(3, large) }),
        AttachmentSet(), {});
    LogCapture log;
    const QByteArray bytes = response.toByteArray(false);
    // Stays below an 8 MiB frame.
    EXPECT_LT(bytes.size(), 8 * 1024 * 1024);
    // The cut count is logged as a warning, not as a critical line.
    EXPECT_EQ(log.texts(QtWarningMsg),
        QStringList { "1 TextMessages were not serialized due to buffer overflow." });
    // toArgs cuts the list the same way, so only two messages are read back.
    const TextMessagesInRoomResponse read = TextMessagesInRoomResponse::fromArgs(response.toArgs());
    EXPECT_EQ(read.textMessages().size(), 2);
}

// Responses without an error item have no error response: a refused
// request of theirs is answered by a ServerErrorEvent instead.
TEST(TextMessagesInRoomResponseTest, NoErrorResponse)
{
    LogCapture log;
    // The listing request has no error response; the null result is not logged.
    EXPECT_TRUE(
        NetworkMessage::createErrorResponse(TextMessagesInRoomRequest(1, 2, 0, 0, 10, 0), ResponseError("x"))
            .isNull());
    // The body has six items and no error item.
    EXPECT_EQ(TextMessagesInRoomResponse(1, 2, 0, {}, {}, {}).toArgs().size(), 6);
    EXPECT_TRUE(log.texts().isEmpty());
}
