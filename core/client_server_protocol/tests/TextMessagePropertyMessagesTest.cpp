/*
 * Tests the requests that set one property of a text message (issue type and status, priority,
 * message type, meeting time and reaction) for how each reads its argument list, how out-of-range
 * values fall back, and what each prints. readText flattens any parsed request into its null flag,
 * printed text and log lines, so rows for different request classes share one table. Bodies are
 * built with argsOf and read with parse, or written and read back with roundTrip.
 */
#include "SetIssueStatusRequest.h"
#include "SetIssueTypeRequest.h"
#include "SetMeetingDateTimeDurationRequest.h"
#include "SetTextMessagePriorityRequest.h"
#include "SetTextMessageTypeRequest.h"
#include "SetTextMessageUserReactionRequest.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

namespace {

// The common shape of a parsed result, so rows of different request classes fit one table.
struct ReadText
{
    bool isNull;
    QString text;
    QStringList lines;
};

// Instantiated per request class; the function pointer in each row picks the class.
template <typename Message> ReadText readText(const ArgList& args)
{
    const Parsed<Message> read = parse<Message>(args);
    return { read.message.isNull(), read.message.toString(), read.lines };
}

} // namespace

// Each enumerated property: the value survives, a number outside the list
// becomes the fallback after its line without failing the request, and the
// width of the number is part of the form.
TEST(TextMessagePropertyMessagesTest, EnumeratedProperties)
{
    struct Row
    {
        const char* name;
        ReadText (*read)(const ArgList&);
        ArgList args;
        QString text; // of the parsed request
        QStringList lines;
    };
    // Each property gets an in-range value and an out-of-range one; the out-of-range case logs one
    // Unexpected value line and takes the class's default, Task, Backlog, Normal or Regular. For
    // the type, 256 is a known value but 1 is not, and an extra String item after it is ignored
    // rather than refused.
    const QList<Row> rows = {
        { "issue type", readText<SetIssueTypeRequest>, argsOf(qint32(5), qint64(12), qint8(3)),
            "SetIssueTypeRequest[requestId()=5, m_textMessageId=12, m_issueType.name()=Bug]", {} },
        { "issue type 0", readText<SetIssueTypeRequest>, argsOf(qint32(5), qint64(12), qint8(0)),
            "SetIssueTypeRequest[requestId()=5, m_textMessageId=12, m_issueType.name()=Task]",
            { "Unexpected value: 0" } },
        { "issue status 7", readText<SetIssueStatusRequest>, argsOf(qint32(5), qint64(12), qint8(7)),
            "SetIssueStatusRequest[requestId()=5, m_textMessageId=12, m_issueStatus.name()=Declined]", {} },
        { "issue status 6", readText<SetIssueStatusRequest>, argsOf(qint32(5), qint64(12), qint8(6)),
            "SetIssueStatusRequest[requestId()=5, m_textMessageId=12, m_issueStatus.name()=Backlog]",
            { "Unexpected value: 6" } },
        { "priority 0", readText<SetTextMessagePriorityRequest>, argsOf(qint32(5), qint64(12), qint8(0)),
            "SetTextMessagePriorityRequest[requestId()=5, m_textMessageId=12, "
            "m_textMessagePriority.name()=Blocker]",
            {} },
        { "priority -1", readText<SetTextMessagePriorityRequest>, argsOf(qint32(5), qint64(12), qint8(-1)),
            "SetTextMessagePriorityRequest[requestId()=5, m_textMessageId=12, "
            "m_textMessagePriority.name()=Normal]",
            { "Unexpected value: -1" } },
        { "type 256", readText<SetTextMessageTypeRequest>, argsOf(qint32(5), qint64(12), qint16(256)),
            "SetTextMessageTypeRequest[requestId()=5, m_textMessageId=12, m_textMessageType.name()=Issue]",
            {} },
        { "type 1, extra item", readText<SetTextMessageTypeRequest>,
            argsOf(qint32(5), qint64(12), qint16(1), QString("extra")),
            "SetTextMessageTypeRequest[requestId()=5, m_textMessageId=12, m_textMessageType.name()=Regular]",
            { "Unexpected value: 1" } },
    };
    for (const Row& row : rows) {
        const ReadText read = row.read(row.args);
        EXPECT_FALSE(read.isNull) << row.name;
        EXPECT_EQ(read.text, row.text) << row.name;
        EXPECT_EQ(read.lines, row.lines) << row.name;
    }

    // Writing keeps the width each class reads: Int16 for the type, Int8 for the status.
    EXPECT_EQ(SetTextMessageTypeRequest(5, 12, TextMessageType::Meeting).toArgs(),
        argsOf(qint32(5), qint64(12), qint16(512)));
    EXPECT_EQ(SetIssueStatusRequest(5, 12, IssueStatus::ToVerify).toArgs(),
        argsOf(qint32(5), qint64(12), qint8(4)));
    EXPECT_EQ(
        roundTrip(SetTextMessagePriorityRequest(5, 12, TextMessagePriority::Trivial)).textMessagePriority(),
        TextMessagePriority::Trivial);

    // The width is part of the form: an Int8 type or an Int16 status is
    // refused, as is a missing value.
    const QList<ArgList> refusedTypes
        = { argsOf(qint32(5), qint64(12), qint8(1)), argsOf(qint32(5), qint64(12)) };
    for (const ArgList& args : refusedTypes) {
        const Parsed<SetTextMessageTypeRequest> read = parse<SetTextMessageTypeRequest>(args);
        EXPECT_TRUE(read.message.isNull());
        EXPECT_EQ(read.lines, QStringList { wrongArgsLine(args) });
    }
    EXPECT_TRUE(parse<SetIssueStatusRequest>(argsOf(qint32(5), qint64(12), qint16(1))).message.isNull());
}

// None of the six prints a null pair: a null request shows its members,
// with the text message id -1.
TEST(TextMessagePropertyMessagesTest, NullTexts)
{
    // The defaults printed here match the fallbacks in the enumerated rows above.
    EXPECT_EQ(SetIssueTypeRequest().toString(),
        "SetIssueTypeRequest[requestId()=0, m_textMessageId=-1, m_issueType.name()=Task]");
    EXPECT_EQ(SetIssueStatusRequest().toString(),
        "SetIssueStatusRequest[requestId()=0, m_textMessageId=-1, m_issueStatus.name()=Backlog]");
    EXPECT_EQ(SetTextMessagePriorityRequest().toString(),
        "SetTextMessagePriorityRequest[requestId()=0, m_textMessageId=-1, "
        "m_textMessagePriority.name()=Normal]");
    EXPECT_EQ(SetTextMessageTypeRequest().toString(),
        "SetTextMessageTypeRequest[requestId()=0, m_textMessageId=-1, m_textMessageType.name()=Regular]");
    EXPECT_EQ(SetTextMessageUserReactionRequest().toString(),
        "SetTextMessageUserReactionRequest[m_requestId=0, m_textMessageId=-1, m_reactionUnicodeText=]");
    EXPECT_EQ(SetMeetingDateTimeDurationRequest().toString(),
        "SetMeetingDateTimeDurationRequest[requestId()=0, m_textMessageId=-1, "
        "m_meetingDateTimeDuration.toDebugString()=DateTimeDuration[Null]]");
    // A default request is null even though its text carries no null marker.
    EXPECT_TRUE(SetIssueTypeRequest().isNull());
    // Responses, unlike these requests, print only Null.
    EXPECT_EQ(SetIssueStatusResponse().toString(), "SetIssueStatusResponse[Null]");
}

TEST(TextMessagePropertyMessagesTest, MeetingDuration)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        QStringList lines; // before the "Wrong args:" line, when refused
        bool isNull;
    };
    // A valid 16-byte form, so the length rows below can be one short and one over.
    const QByteArray sixteen = DateTimeDuration(1700000000000, 3600000).toByteArray();
    ASSERT_EQ(sixteen.size(), 16);
    // Any 16 bytes read, a negative length and all zeros included; wrong lengths log their own
    // line before the wrong-args line.
    const QList<Row> rows = {
        { "16 bytes", sixteen, {}, false },
        { "a negative length", DateTimeDuration(1700000000000, -5).toByteArray(), {}, false },
        { "16 zero bytes", QByteArray(16, '\0'), {}, false },
        // A meeting cannot be set to no time.
        { "empty", QByteArray(), {}, true },
        { "15 bytes", sixteen.left(15), { "Wrong serializedForm.length() 15" }, true },
        { "17 bytes", sixteen + 'x', { "Wrong serializedForm.length() 17" }, true },
    };
    for (const Row& row : rows) {
        const ArgList args = argsOf(qint32(5), qint64(12), row.bytes);
        const Parsed<SetMeetingDateTimeDurationRequest> read = parse<SetMeetingDateTimeDurationRequest>(args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        if (row.isNull) {
            EXPECT_EQ(read.lines, row.lines + QStringList { wrongArgsLine(args) }) << row.name;
            // A refused request keeps the null text message id -1.
            EXPECT_EQ(read.message.textMessageId(), -1) << row.name;
        } else {
            EXPECT_TRUE(read.lines.isEmpty()) << row.name;
            // An accepted body writes back identical arguments.
            EXPECT_EQ(read.message.toArgs(), args) << row.name;
        }
    }

    const SetMeetingDateTimeDurationRequest read
        = roundTrip(SetMeetingDateTimeDurationRequest(5, 12, DateTimeDuration(1700000000000, 3600000)));
    EXPECT_EQ(read.meetingDateTimeDuration(), DateTimeDuration(1700000000000, 3600000));
    EXPECT_EQ(read.textMessageId(), 12);
    EXPECT_EQ(read.toString(),
        "SetMeetingDateTimeDurationRequest[requestId()=5, m_textMessageId=12, "
        "m_meetingDateTimeDuration.toDebugString()="
            + read.meetingDateTimeDuration().toDebugString() + "]");
}

TEST(TextMessagePropertyMessagesTest, Reaction)
{
    // A four-byte UTF-8 text, sent as a QString item, must survive writing and reading unchanged.
    const QString thumbsUp = QString::fromUtf8("\xf0\x9f\x91\x8d");
    const SetTextMessageUserReactionRequest request(5, 12, thumbsUp);
    EXPECT_EQ(request.toArgs(), argsOf(qint32(5), qint64(12), thumbsUp));
    EXPECT_EQ(roundTrip(request).reactionUnicodeText(), thumbsUp);
    EXPECT_EQ(request.toString(),
        "SetTextMessageUserReactionRequest[m_requestId=5, m_textMessageId=12, m_reactionUnicodeText="
            + thumbsUp + "]");

    // An empty text removes the reaction: it is a valid request.
    EXPECT_FALSE(
        parse<SetTextMessageUserReactionRequest>(argsOf(qint32(5), qint64(12), QString())).message.isNull());

    // This class logs the reader's own text instead of "Wrong args:".
    const Parsed<SetTextMessageUserReactionRequest> refused
        = parse<SetTextMessageUserReactionRequest>(argsOf(qint32(5), qint64(12), qint64(1)));
    // The only line is the reader's message, quoted, with no wrong-args line after it.
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { quoted("Cannot read QString by index 2") });
}

TEST(TextMessagePropertyMessagesTest, Responses)
{
    // A response carries only the request id and the serialized error.
    const SetIssueTypeResponse response(5, ResponseError("TextMessage not found by textMessageId=12"));
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), response.error().toByteArray()));
    EXPECT_EQ(roundTrip(response).error(), response.error());
    EXPECT_EQ(roundTrip(SetMeetingDateTimeDurationResponse(5, ResponseError())).error(), ResponseError());
    // A lone request id is not enough for a reaction response.
    EXPECT_TRUE(parse<SetTextMessageUserReactionResponse>(argsOf(qint32(5))).message.isNull());
}
