/*
 * Checks the call messages and the plain responses of calls, screen sharing, intercom, push
 * settings and remote control against their argument lists, their parse results and their text
 * forms. Most checks build a message, compare its toArgs with an argsOf list, run bodies through
 * parse and read the Parsed message together with the lines that parse logged. Refused bodies must
 * give a null message and exactly one wrongArgsLine of the same args. A table of factory lambdas
 * lets eight response types share one loop of checks.
 */
#include "AcceptCallRequest.h"
#include "CallAcceptedEvent.h"
#include "CallEndReason.h"
#include "CallEndedEvent.h"
#include "EndCallRequest.h"
#include "IncomingCallEvent.h"
#include "KeyFrameForScreenSharingRequiredRequest.h"
#include "SendScreenVideoFrameRequest.h"
#include "SetPushNotificationEncryptionKeyRequest.h"
#include "SetRemoteControlEnabledRequest.h"
#include "SetUserIntercomSummaryRequest.h"
#include "SetVoIPDeviceTokenRequest.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace client_server_protocol;

namespace {

// Three bytes used as the call id everywhere; its lowercase hex text 0aff10 is what every text
// form below must show after m_callId=.
const QByteArray kCallId = QByteArray::fromHex("0aff10");

} // namespace

// Every reason travels as its own byte and comes back as itself, by name in
// the text form.
TEST(CallEndReasonTest, EveryReasonAsOneByte)
{
    // Ties each enumerator to the Int8 its body must carry and to the name its text form prints;
    // the bytes run 0 through 6 with no gaps.
    struct Row
    {
        CallEndReason reason;
        qint8 byte;
        QString name;
    };
    const QList<Row> rows = {
        { CallEndReason::Failed, 0, "Failed" },
        { CallEndReason::RemoteEnded, 1, "RemoteEnded" },
        { CallEndReason::Canceled, 2, "Canceled" },
        { CallEndReason::Declined, 3, "Declined" },
        { CallEndReason::AnsweredElsewhere, 4, "AnsweredElsewhere" },
        { CallEndReason::DeclinedElsewhere, 5, "DeclinedElsewhere" },
        { CallEndReason::Unanswered, 6, "Unanswered" },
    };
    for (const Row& row : rows) {
        // A CallEndedEvent body is two items, the call id as a ByteArray and the reason as one
        // Int8.
        const CallEndedEvent event(kCallId, row.reason);
        EXPECT_EQ(event.toArgs(), argsOf(kCallId, row.byte)) << qPrintable(row.name);
        // Parsing the event's own output must give back the same reason and log nothing.
        const Parsed<CallEndedEvent> read = parse<CallEndedEvent>(event.toArgs());
        EXPECT_FALSE(read.message.isNull());
        EXPECT_EQ(read.message.reason(), row.reason);
        // The logged lines are joined into the failure text so an unexpected line shows up in the
        // test output.
        EXPECT_TRUE(read.lines.isEmpty()) << qPrintable(read.lines.join('\n'));
        EXPECT_EQ(read.message.toString(), "CallEndedEvent[m_callId=0aff10, m_reason=" + row.name + "]");
    }
}

// A byte outside the list is read signed, logged, and gives Failed; the event
// stands. The log text ends in a blank, so the number follows two blanks.
TEST(CallEndReasonTest, UnknownBytesReadAsFailed)
{
    struct Row
    {
        qint8 byte;
        QString line;
    };
    // qint8(0xff) is -1, which shows that the byte is read signed and not as 255; 7 is the first
    // value past Unanswered and -128 is the smallest Int8.
    for (const Row& row : QList<Row> { { qint8(0xff), "Unexpected CallEndReason value:  -1" },
             { 7, "Unexpected CallEndReason value:  7" },
             { -128, "Unexpected CallEndReason value:  -128" } }) {
        const Parsed<CallEndedEvent> read = parse<CallEndedEvent>(argsOf(kCallId, row.byte));
        EXPECT_FALSE(read.message.isNull());
        EXPECT_EQ(read.message.reason(), CallEndReason::Failed);
        // Exactly one line per unknown byte, with two blanks before the number.
        EXPECT_EQ(read.lines, QStringList { row.line });
        // Written back the unknown byte becomes 0, the Failed byte, so the number that arrived is
        // not kept.
        EXPECT_EQ(read.message.toArgs(), argsOf(kCallId, qint8(0)));
    }
}

// The reason is held as a full int and cut to a signed byte only on the wire;
// a number outside the list names itself after a line.
TEST(CallEndReasonTest, HeldAsIntWrittenAsInt8)
{
    // 258 names no enumerator; static_cast builds such a value.
    const auto outside = static_cast<CallEndReason::Value>(258);
    const CallEndedEvent event(kCallId, outside);
    EXPECT_EQ(event.reason().toInt(), 258);
    // Only the low byte goes on the wire: 258 is 256 plus 2, so the item is qint8(2), which reads
    // back as Canceled.
    EXPECT_EQ(event.toArgs(), argsOf(kCallId, qint8(2)));

    // LogCapture is created before name() so that the critical line name() writes for an unknown
    // value is caught.
    LogCapture log;
    EXPECT_EQ(CallEndReason(outside).name(), "258");
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unhandled m_value:  258" });
}

// A default-constructed event is null, prints only [Null] and still answers reason() with Failed.
TEST(CallEndedEventTest, NullAndRefusedBodies)
{
    EXPECT_EQ(CallEndedEvent().toString(), "CallEndedEvent[Null]");
    EXPECT_EQ(CallEndedEvent().reason(), CallEndReason::Failed);
    // The reason is an Int8 item: an Int32 does not read as one.
    for (const ArgList& args :
        { argsOf(kCallId), argsOf(kCallId, qint32(1)), argsOf(QString("0aff10"), qint8(1)) }) {
        // The three bodies lack the reason, carry it as an Int32, or give the call id as a String;
        // each is refused with one wrongArgsLine of its own args.
        const Parsed<CallEndedEvent> read = parse<CallEndedEvent>(args);
        EXPECT_TRUE(read.message.isNull()) << qPrintable(args.toString());
        EXPECT_EQ(read.lines, QStringList { wrongArgsLine(args) });
    }
}

// Accepting and ending name a call the same way: identical bodies, told apart
// only by the type id.
TEST(CallIdRequestsTest, SameBodyDifferentType)
{
    // Both requests take request id 3 first, then the call id.
    const AcceptCallRequest accept(3, kCallId);
    const EndCallRequest end(3, kCallId);
    EXPECT_EQ(accept.toArgs(), end.toArgs());
    EXPECT_EQ(accept.toArgs(), argsOf(qint32(3), kCallId));
    // The full byte forms must differ even though the bodies match, so the type id is what tells
    // the two requests apart.
    EXPECT_NE(accept.toByteArray(false), end.toByteArray(false));
    EXPECT_EQ(accept.toString(), "AcceptCallRequest[requestId()=3, m_callId=0aff10]");
    EXPECT_EQ(end.toString(), "EndCallRequest[requestId()=3, m_callId=0aff10]");
    EXPECT_EQ(EndCallRequest().toString(), "EndCallRequest[Null]");

    // An empty call id is valid: an empty item and an empty hexadecimal text.
    const EndCallRequest empty = parse<EndCallRequest>(argsOf(qint32(4), QByteArray())).message;
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.toArgs(), argsOf(qint32(4), QByteArray()));
    EXPECT_EQ(empty.toString(), "EndCallRequest[requestId()=4, m_callId=]");

    // Items after the call id are ignored.
    EXPECT_EQ(
        parse<AcceptCallRequest>(argsOf(qint32(3), kCallId, qint64(9))).message.toArgs(), accept.toArgs());
}

TEST(CallIdRequestsTest, RefusedBodies)
{
    // The bodies hold the request id alone, a String call id, or a call id with no request id
    // before it.
    for (const ArgList& args : { argsOf(qint32(3)), argsOf(qint32(3), QString("0aff10")), argsOf(kCallId) }) {
        const Parsed<EndCallRequest> end = parse<EndCallRequest>(args);
        EXPECT_TRUE(end.message.isNull());
        // A refused request still answers its accessors: request id 0 and an empty call id.
        EXPECT_EQ(end.message.requestId(), 0);
        EXPECT_TRUE(end.message.callId().isEmpty());
        EXPECT_EQ(end.lines, QStringList { wrongArgsLine(args) });
        // The accept request refuses the same bodies, since its body has the same shape.
        EXPECT_TRUE(parse<AcceptCallRequest>(args).message.isNull());
    }
}

TEST(CallEventsTest, TextFormsAndBodies)
{
    // Call id, room 77 and caller 8; both numbers go on the wire as Int64.
    const IncomingCallEvent incoming(kCallId, 77, 8);
    EXPECT_EQ(incoming.toArgs(), argsOf(kCallId, qint64(77), qint64(8)));
    EXPECT_EQ(incoming.toString(), "IncomingCallEvent[m_callId=0aff10, m_roomId=77, m_callerUserId=8]");
    EXPECT_EQ(roundTrip(incoming).toString(), incoming.toString());
    EXPECT_EQ(IncomingCallEvent().toString(), "IncomingCallEvent[Null]");
    // The room id sent as an Int32 is refused: the width of each item must match exactly.
    const ArgList int32Room = argsOf(kCallId, qint32(77), qint64(8));
    const Parsed<IncomingCallEvent> refused = parse<IncomingCallEvent>(int32Room);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int32Room) });

    const CallAcceptedEvent accepted(kCallId);
    EXPECT_EQ(accepted.toArgs(), argsOf(kCallId));
    EXPECT_EQ(accepted.toString(), "CallAcceptedEvent[m_callId=0aff10]");
    EXPECT_EQ(roundTrip(accepted).callId(), kCallId);
    // The accepted event needs its call id item; an empty list gives the null event.
    EXPECT_TRUE(parse<CallAcceptedEvent>(ArgList()).message.isNull());
}

TEST(SessionPushSettingsRequestsTest, TokenAndKey)
{
    // The token is a String and its blank is kept as it is in the body and in the text form.
    const SetVoIPDeviceTokenRequest token(5, "a1b2 c3");
    EXPECT_EQ(token.toArgs(), argsOf(qint32(5), QString("a1b2 c3")));
    EXPECT_EQ(token.toString(), "SetVoIPDeviceTokenRequest[requestId()=5, m_voIPDeviceToken=a1b2 c3]");
    EXPECT_EQ(roundTrip(token).voIPDeviceToken(), "a1b2 c3");
    // A ByteArray where the String token belongs is refused.
    const ArgList bytesToken = argsOf(qint32(5), QByteArray("a1b2"));
    const Parsed<SetVoIPDeviceTokenRequest> refusedToken = parse<SetVoIPDeviceTokenRequest>(bytesToken);
    EXPECT_TRUE(refusedToken.message.isNull());
    EXPECT_EQ(refusedToken.lines, QStringList { wrongArgsLine(bytesToken) });

    // The key is never printed: its length only, also from a refused body.
    const QByteArray key = QByteArray::fromHex("c0ffee").repeated(10) + "xy";
    const SetPushNotificationEncryptionKeyRequest request(6, key);
    ASSERT_EQ(key.size(), 32);
    EXPECT_EQ(request.toString(),
        "SetPushNotificationEncryptionKeyRequest[requestId()=6, m_encryptionKey.size()=32]");
    EXPECT_EQ(roundTrip(request).encryptionKey(), key);
    const Parsed<SetPushNotificationEncryptionKeyRequest> refusedKey
        = parse<SetPushNotificationEncryptionKeyRequest>(argsOf(key, key));
    EXPECT_TRUE(refusedKey.message.isNull());
    ASSERT_EQ(refusedKey.lines.size(), 1);
    EXPECT_TRUE(refusedKey.lines.first().startsWith("Wrong args: ")) << qPrintable(refusedKey.lines.first());
    EXPECT_FALSE(refusedKey.lines.first().contains("c0ffee", Qt::CaseInsensitive))
        << qPrintable(refusedKey.lines.first());
    EXPECT_FALSE(refusedKey.lines.first().contains("xy")) << qPrintable(refusedKey.lines.first());
}

// The plain responses of calls, screen sharing, intercom and remote control:
// [Int32 request id, ByteArray error]. An empty error item is NoError, bad
// error bytes give NoError after the error reader's own line without failing
// the response, later items are ignored, and a missing item fails it.
TEST(PlainResponsesTest, CallScreenIntercomAndRemoteControl)
{
    // Type-erased read and write functions let one loop run the same checks on every response type
    // in the table.
    struct Row
    {
        QString name;
        std::function<QString(const ArgList&, QStringList*, ResponseError*)> read;
        std::function<ArgList(qint32, const ResponseError&)> write;
    };
    // The first argument only carries its type through decltype; the default-constructed instance
    // passed in is not otherwise used.
    auto row = [](auto typeTag, const QString& name) {
        using Message = decltype(typeTag);
        return Row { name,
            [](const ArgList& args, QStringList* lines, ResponseError* error) {
                const Parsed<Message> read = parse<Message>(args);
                *lines = read.lines;
                *error = read.message.error();
                // A null response comes back as an empty string, so the loop can check refusal
                // with isEmpty.
                return read.message.isNull() ? QString() : read.message.toString();
            },
            [](qint32 requestId, const ResponseError& error) { return Message(requestId, error).toArgs(); } };
    };
    const QList<Row> rows = {
        row(EndCallResponse(), "EndCallResponse"),
        row(AcceptCallResponse(), "AcceptCallResponse"),
        row(SetVoIPDeviceTokenResponse(), "SetVoIPDeviceTokenResponse"),
        row(SetPushNotificationEncryptionKeyResponse(), "SetPushNotificationEncryptionKeyResponse"),
        row(SendScreenVideoFrameResponse(), "SendScreenVideoFrameResponse"),
        row(KeyFrameForScreenSharingRequiredResponse(), "KeyFrameForScreenSharingRequiredResponse"),
        row(SetUserIntercomSummaryResponse(), "SetUserIntercomSummaryResponse"),
        row(SetRemoteControlEnabledResponse(), "SetRemoteControlEnabledResponse"),
    };
    // An error made from a text alone prints with the CommonError code.
    const ResponseError lost("Network connection to the caller was lost");
    for (const Row& r : rows) {
        // lines and error are out-parameters that each read overwrites, so every check sees only
        // the latest read.
        QStringList lines;
        ResponseError error;
        // No error is written as an empty ByteArray item after the request id.
        EXPECT_EQ(r.write(3, ResponseError()), argsOf(qint32(3), QByteArray())) << qPrintable(r.name);
        EXPECT_EQ(r.write(3, lost), argsOf(qint32(3), lost.toByteArray())) << qPrintable(r.name);

        // The trailing String item is ignored and the read logs nothing.
        EXPECT_EQ(r.read(argsOf(qint32(3), QByteArray(), QString("extra")), &lines, &error),
            r.name + "[m_requestId=3, m_error=ResponseError[m_errorCode.name()=NoError, m_errorText=]]");
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_EQ(r.read(r.write(3, lost), &lines, &error),
            r.name + "[m_requestId=3, m_error=ResponseError[m_errorCode.name()=CommonError, m_errorText="
                + lost.errorText() + "]]");
        EXPECT_EQ(error, lost);

        // A single byte of 7 does not read as an error form: the response stays non-null, its
        // error falls back to NoError, and the error reader logs one line.
        EXPECT_FALSE(r.read(argsOf(qint32(3), QByteArray("\x07")), &lines, &error).isEmpty())
            << qPrintable(r.name);
        EXPECT_EQ(error, ResponseError());
        EXPECT_EQ(lines.size(), 1) << qPrintable(r.name);

        const ArgList requestIdOnly = argsOf(qint32(3));
        // With the error item missing the whole response is refused.
        EXPECT_TRUE(r.read(requestIdOnly, &lines, &error).isEmpty()) << qPrintable(r.name);
        EXPECT_EQ(lines, QStringList { wrongArgsLine(requestIdOnly) });
    }
}
