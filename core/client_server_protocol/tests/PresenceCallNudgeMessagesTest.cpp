/*
 * Tests the presence, remote control, call, nudge and screen sharing messages through round trips
 * and through parsing hand-built argument lists. Each case compares fields, text forms and the
 * lines logged on failure. A local helper writes one raw presence record so tests can place status
 * bytes that no PresenceStatus value would produce. The cases also fix which id lists come back
 * sorted or deduplicated after reading and which keep the given order.
 */
#include "NudgeEvent.h"
#include "PresenceStatusChangedEvent.h"
#include "RemoteControlEnabledEvent.h"
#include "ScreenSharingFinishedEvent.h"
#include "SendNudgeRequest.h"
#include "StartCallRequest.h"
#include "prime/ByteArrayUtil.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

namespace {

// One record is an 8-byte user id followed by a 1-byte status. Callers join records with + and the
// event reads each one back, as the two-record case below shows.
QByteArray nudgePresenceRecord(qint64 userId, qint8 status)
{
    QByteArray bytes;
    ByteArrayUtil::appendInt64(bytes, userId);
    ByteArrayUtil::appendInt8(bytes, status);
    return bytes;
}

} // namespace

TEST(PresenceStatusChangedEventTest, OwnTextForm)
{
    // Entries are given out of key order. The text lists them by ascending user id, 12 before 40,
    // as QMap orders its keys.
    const PresenceStatusChangedEvent event(QMap<qint64, PresenceStatus> {
        { 40, PresenceStatus::BusyMeeting }, { 12, PresenceStatus::Available } });
    EXPECT_EQ(
        event.toString(), "PresenceStatusChangedEvent[m_presenceStatuses={12:Available, 40:BusyMeeting}]");
    EXPECT_EQ(roundTrip(event).presenceStatuses(), event.presenceStatuses());

    const PresenceStatusChangedEvent empty
        = roundTrip(PresenceStatusChangedEvent(QMap<qint64, PresenceStatus>()));
    // An empty map travels as one empty byte array and reads back as a non-null event.
    EXPECT_EQ(PresenceStatusChangedEvent(QMap<qint64, PresenceStatus>()).toArgs(), argsOf(QByteArray()));
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.toString(), "PresenceStatusChangedEvent[m_presenceStatuses={}]");

    // A qint64 where the byte array belongs refuses the event. The logged line is the wrong-args
    // line of the whole list.
    const ArgList notBytes = argsOf(qint64(12));
    const Parsed<PresenceStatusChangedEvent> refused = parse<PresenceStatusChangedEvent>(notBytes);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(), "PresenceStatusChangedEvent[Null]");
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(notBytes) });
}

// A status byte outside the list is taken as signed, logged, and read as
// Undefined; the event stands.
TEST(PresenceStatusChangedEventTest, UnknownStatusBytes)
{
    struct Row
    {
        qint8 byte;
        QString line;
    };
    // qint8(0xff) is -1, and the log shows -1, so the byte is read signed. 4 and 8 are also
    // unknown values and each logs exactly one line.
    for (const Row& row : QList<Row> { { 4, "Unexpected intValue: 4" }, { 8, "Unexpected intValue: 8" },
             { qint8(0xff), "Unexpected intValue: -1" } }) {
        const Parsed<PresenceStatusChangedEvent> read = parse<PresenceStatusChangedEvent>(
            argsOf(nudgePresenceRecord(12, row.byte) + nudgePresenceRecord(40, PresenceStatus::Away)));
        EXPECT_FALSE(read.message.isNull());
        EXPECT_EQ(read.message.toString(),
            "PresenceStatusChangedEvent[m_presenceStatuses={12:Undefined, 40:Away}]");
        EXPECT_EQ(read.lines, QStringList { row.line });
    }
}

TEST(RemoteControlEnabledEventTest, NullValuesAndLabels)
{
    // toArgs writes the ids in the given order, 9 then 2. Only the read-back copy holds them
    // sorted as 2, 9.
    const RemoteControlEnabledEvent built(8, 77, { 9, 2 });
    EXPECT_EQ(built.toArgs(), argsOf(qint64(8), qint64(77), QList<qint64> { 9, 2 }));
    EXPECT_EQ(built.toString(),
        "RemoteControlEnabledEvent[isNull()=false, m_allowerUserId=8, m_roomId=77, m_enabledUserIds=[9,2]]");
    EXPECT_EQ(roundTrip(built).enabledUserIds(), (QList<qint64> { 2, 9 }));

    // A failed read keeps -1 for both ids, prints its fields and logs the
    // reader's text alone.
    const Parsed<RemoteControlEnabledEvent> refused
        = parse<RemoteControlEnabledEvent>(argsOf(qint64(8), qint64(77)));
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(),
        "RemoteControlEnabledEvent[isNull()=true, m_allowerUserId=-1, m_roomId=-1, m_enabledUserIds=[]]");
    // The logged line is the list reader's quoted message alone, not the wrong-args line other
    // classes log.
    EXPECT_EQ(refused.lines, QStringList { quoted("Cannot read QList<qint64> by index 2") });

    // An empty list withdraws the grant and is an ordinary event.
    const RemoteControlEnabledEvent withdrawn = roundTrip(RemoteControlEnabledEvent(-1, 77, {}));
    EXPECT_FALSE(withdrawn.isNull());
    EXPECT_EQ(withdrawn.allowerUserId(), -1);
}

TEST(StartCallRequestTest, CallIdAndItems)
{
    // The call id is raw bytes, and the text form prints them as lowercase hex.
    const StartCallRequest request(3, QByteArray::fromHex("0aff"), 77, 8);
    EXPECT_EQ(
        request.toString(), "StartCallRequest[requestId()=3, m_callId=0aff, m_roomId=77, m_calleeUserId=8]");
    EXPECT_EQ(roundTrip(request).callId(), QByteArray::fromHex("0aff"));

    // Three items are one too few, yet a fifth, extra item is tolerated, as the following check
    // shows.
    const ArgList threeItems = argsOf(qint32(3), QByteArray("c"), qint64(77));
    const Parsed<StartCallRequest> refused = parse<StartCallRequest>(threeItems);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(), "StartCallRequest[Null]");
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(threeItems) });
    EXPECT_FALSE(parse<StartCallRequest>(argsOf(qint32(3), QByteArray("c"), qint64(77), qint64(8), true))
                     .message.isNull());

    // A response holding only a request id is refused, so this response requires its error item.
    EXPECT_TRUE(parse<StartCallResponse>(argsOf(qint32(3))).message.isNull());
    // A ResponseError built from text alone reads back as CommonError with that text.
    const StartCallResponse response = roundTrip(StartCallResponse(3, ResponseError("Session not found")));
    EXPECT_EQ(response.error(), ResponseError("Session not found"));
    EXPECT_EQ(response.toString(),
        "StartCallResponse[m_requestId=3, m_error=ResponseError[m_errorCode.name()="
        "CommonError, m_errorText=Session not found]]");
    EXPECT_EQ(StartCallResponse().toString(), "StartCallResponse[Null]");
}

TEST(NudgeMessagesTest, IdsAndEvents)
{
    // Ids 5, 3, 5 read back as 3, 5: the request sorts and drops duplicates, and toArgs writes the
    // cleaned list.
    const SendNudgeRequest read
        = parse<SendNudgeRequest>(argsOf(qint32(3), qint64(77), QList<qint64> { 5, 3, 5 })).message;
    EXPECT_EQ(read.userIds(), (QList<qint64> { 3, 5 }));
    EXPECT_EQ(read.toString(), "SendNudgeRequest[requestId()=3, m_roomId=77, m_userIds={3,5}]");
    EXPECT_EQ(read.toArgs(), argsOf(qint32(3), qint64(77), QList<qint64> { 3, 5 }));
    EXPECT_TRUE(parse<SendNudgeRequest>(argsOf(qint32(3), qint64(77))).message.isNull());

    EXPECT_EQ(roundTrip(NudgeEvent(77, 8)).toString(), "NudgeEvent[m_roomId=77, m_senderUserId=8]");
    // A 32-bit sender id is refused; the event needs qint64 for both ids.
    const ArgList int32Sender = argsOf(qint64(77), qint32(8));
    const Parsed<NudgeEvent> refused = parse<NudgeEvent>(int32Sender);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int32Sender) });

    EXPECT_EQ(roundTrip(ScreenSharingFinishedEvent(77, 8)).toString(),
        "ScreenSharingFinishedEvent[m_roomId=77, m_screenPublisherUserId=8]");
    // A missing publisher id refuses the event.
    EXPECT_TRUE(parse<ScreenSharingFinishedEvent>(argsOf(qint64(77))).message.isNull());
}
