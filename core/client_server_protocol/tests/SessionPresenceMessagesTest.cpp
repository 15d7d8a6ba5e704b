/*
 * Tests the wire format of the session and presence messages, using parse, roundTrip and
 * wrongArgsLine from MessageChecks to read argument lists and compare the lines that get logged.
 * Each test checks whether the parsed message is null, its fields, the logged lines and its
 * toString text. The helpers build a raw 9-byte presence record and session infos that differ only
 * by their hash byte. One test forges the byte count inside a serialized list and passes the whole
 * message through NetworkMessage::createFromByteArray.
 */
#include "DeleteUserSessionRequest.h"
#include "NetworkMessage.h"
#include "PresenceStatusesRequest.h"
#include "PresenceStatusesResponse.h"
#include "SetIdleStateRequest.h"
#include "SetPresenceStatusRequest.h"
#include "SetUserSessionSettingsRequest.h"
#include "UserSessionCreatedEvent.h"
#include "UserSessionDeletedEvent.h"
#include "UserSessionInfoUpdatedEvent.h"
#include "UserSessionInfosRequest.h"
#include "UserSessionInfosResponse.h"
#include "impl/UserSessionInfoSerializer.h"
#include "prime/ByteArrayUtil.h"

#include "LogCapture.h"
#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;
using client_server_protocol_impl::UserSessionInfoSerializer;

namespace {

// Eight bytes of user id followed by one status byte; the response's presence bytes are these
// records placed end to end.
QByteArray sessionPresenceRecord(qint64 userId, qint8 status)
{
    QByteArray bytes;
    ByteArrayUtil::appendInt64(bytes, userId);
    ByteArrayUtil::appendInt8(bytes, status);
    return bytes;
}

UserSessionInfo sessionInfoWithHash(char hashByte)
{
    return UserSessionInfo(QByteArray(16, hashByte), 1700000000000, 0xc0a80001, ClientType::Android);
}

} // namespace

// Ids are optional, and they are sorted and deduplicated ({5, 3, 5, 1} becomes {1, 3, 5}). A list
// of the wrong element type, or a missing request id, gives a null message and exactly one
// wrongArgsLine.
TEST(PresenceStatusesRequestTest, IdsAreOptionalSortedAndUnique)
{
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        QList<qint64> userIds;
    };
    for (const Row& row : QList<Row> {
             { "ids", argsOf(qint32(1), QList<qint64> { 5, 3, 5, 1 }), false, { 1, 3, 5 } },
             { "request id only", argsOf(qint32(1)), false, {} },
             { "empty list", argsOf(qint32(1), QList<qint64>()), false, {} },
             { "Int16List", argsOf(qint32(1), QList<qint16> { 5 }), true, {} },
             { "no request id", ArgList(), true, {} },
         }) {
        const Parsed<PresenceStatusesRequest> read = parse<PresenceStatusesRequest>(row.args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(read.message.userIds(), row.userIds) << row.name;
        EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
    }
    EXPECT_EQ(PresenceStatusesRequest(1, { 1, 3 }).toString(),
        "PresenceStatusesRequest[requestId()=1, m_userIds={1,3}]");
    EXPECT_EQ(PresenceStatusesRequest().toString(), "PresenceStatusesRequest[Null]");
}

// An id list whose count claims more ids than its bytes hold is refused when
// the body is parsed, before anything is sized from the count.
TEST(PresenceStatusesRequestTest, ClaimedIdCountBeyondTheBytesIsRefused)
{
    const QByteArray body = argsOf(qint32(1), QList<qint64> { 5 }).toByteArray();
    // Int32 item (tag and 4 bytes), then the list's tag and its 32-bit count.
    const qsizetype countOffset = 1 + 4 + 1;
    // Claims of 2 (one more than is present), 0x7fffffff and 0xffffffff; each one is written low
    // byte first over the real count.
    for (quint32 claimed : { 2u, 0x7fffffffu, 0xffffffffu }) {
        QByteArray forged = body;
        for (int i = 0; i < 4; ++i) {
            forged[countOffset + i] = char((claimed >> (8 * i)) & 0xff);
        }
        QByteArray message;
        // The 16-bit message type goes in front so that createFromByteArray sends the forged body
        // to the request's parser; the result must be null, with the single line "Cannot create
        // args".
        ByteArrayUtil::appendUInt16(message, NetworkMessageType::PresenceStatusesRequest);
        message += forged;
        LogCapture log;
        const std::unique_ptr<NetworkMessage> read(NetworkMessage::createFromByteArray(message));
        EXPECT_EQ(read, nullptr) << claimed;
        EXPECT_EQ(log.texts(), QStringList { "Cannot create args" }) << claimed;
    }
}

// 9 bytes per user, ascending ids, no header.
TEST(PresenceStatusesResponseTest, PresenceMapBytes)
{
    // The map is given with 7 before 2, yet the expected bytes put id 2 first, with Away written
    // as 3 and Available as 2.
    const PresenceStatusesResponse sent(
        4, QMap<qint64, PresenceStatus> { { 7, PresenceStatus::Available }, { 2, PresenceStatus::Away } });
    const QByteArray expected = sessionPresenceRecord(2, 3) + sessionPresenceRecord(7, 2);
    // Two records of 9 bytes each.
    ASSERT_EQ(expected.size(), 18);
    EXPECT_EQ(sent.toArgs(), argsOf(qint32(4), expected));
    EXPECT_EQ(sent.toString(),
        "PresenceStatusesResponse[m_requestId=4, m_error=ResponseError[m_errorCode.name()="
        "NoError, m_errorText=], m_presenceStatuses={2:Away, 7:Available}]");

    struct Row
    {
        const char* name;
        QByteArray bytes;
        QMap<qint64, PresenceStatus> statuses;
        QStringList lines;
    };
    // Two trailing bytes, too few for a record, are ignored. A repeated id keeps its last status
    // (6 is Sleeping). Statuses 4 and 9 become Undefined with a log line while the message stays
    // valid, and empty bytes give an empty map.
    for (const Row& row : QList<Row> {
             { "two trailing bytes", expected + QByteArray(2, '\x01'),
                 { { 2, PresenceStatus::Away }, { 7, PresenceStatus::Available } }, {} },
             { "repeated user keeps its last status",
                 sessionPresenceRecord(2, 3) + sessionPresenceRecord(2, 6),
                 { { 2, PresenceStatus::Sleeping } }, {} },
             { "status 4", sessionPresenceRecord(2, 4), { { 2, PresenceStatus::Undefined } },
                 { "Unexpected intValue: 4" } },
             { "status 9", sessionPresenceRecord(2, 9), { { 2, PresenceStatus::Undefined } },
                 { "Unexpected intValue: 9" } },
             { "empty", QByteArray(), {}, {} },
         }) {
        const Parsed<PresenceStatusesResponse> read
            = parse<PresenceStatusesResponse>(argsOf(qint32(4), row.bytes));
        EXPECT_FALSE(read.message.isNull()) << row.name;
        EXPECT_EQ(read.message.presenceStatuses(), row.statuses) << row.name;
        EXPECT_EQ(read.lines, row.lines) << row.name;
    }

    // An extra trailing argument is tolerated, but a missing presence item makes the response
    // null.
    EXPECT_FALSE(
        parse<PresenceStatusesResponse>(argsOf(qint32(4), expected, QString("extra"))).message.isNull());
    EXPECT_TRUE(parse<PresenceStatusesResponse>(argsOf(qint32(4))).message.isNull());
    EXPECT_EQ(PresenceStatusesResponse().toString(), "PresenceStatusesResponse[Null, m_presenceStatuses={}]");
}

TEST(SessionRequestsTest, StatusIdleAndSettings)
{
    // Status 4 maps to Undefined with a log line and the request still stands, while an Int16 in
    // the status slot makes it null.
    const Parsed<SetPresenceStatusRequest> status4
        = parse<SetPresenceStatusRequest>(argsOf(qint32(1), qint8(4)));
    EXPECT_FALSE(status4.message.isNull());
    EXPECT_EQ(status4.message.presenceStatus(), PresenceStatus::Undefined);
    EXPECT_EQ(status4.lines, QStringList { "Unexpected intValue: 4" });
    EXPECT_EQ(SetPresenceStatusRequest(1, PresenceStatus::BusyMeeting).toString(),
        "SetPresenceStatusRequest[requestId()=1, m_presenceStatus.name()=BusyMeeting]");
    EXPECT_TRUE(parse<SetPresenceStatusRequest>(argsOf(qint32(1), qint16(2))).message.isNull());

    EXPECT_TRUE(roundTrip(SetIdleStateRequest(1, true)).isIdleState());
    EXPECT_EQ(
        SetIdleStateRequest(1, true).toString(), "SetIdleStateRequest[requestId()=1, m_isIdleState=true]");
    // An Int8 where the flag's bool belongs is refused with the generic wrong-arguments line.
    const ArgList int8Flag = argsOf(qint32(1), qint8(1));
    EXPECT_EQ(parse<SetIdleStateRequest>(int8Flag).lines, QStringList { wrongArgsLine(int8Flag) });

    // Settings bytes that are no list give the null settings in a request
    // that stands.
    const Parsed<SetUserSessionSettingsRequest> junk
        = parse<SetUserSessionSettingsRequest>(argsOf(qint32(1), QByteArray("\xff\xff", 2)));
    EXPECT_FALSE(junk.message.isNull());
    EXPECT_TRUE(junk.message.userSessionSettings().isNull());
    EXPECT_EQ(junk.lines.size(), 1);
    const SetUserSessionSettingsRequest settings
        = roundTrip(SetUserSessionSettingsRequest(1, UserSessionSettings(true, false, true)));
    EXPECT_EQ(settings.userSessionSettings(), UserSessionSettings(true, false, true));
    // With the settings item missing altogether the request is null, unlike the unreadable bytes
    // above.
    EXPECT_TRUE(parse<SetUserSessionSettingsRequest>(argsOf(qint32(1))).message.isNull());
}

// The deletion request logs the reader's text alone.
TEST(DeleteUserSessionRequestTest, HashAndMalformedBody)
{
    const DeleteUserSessionRequest request(1, QByteArray::fromHex("0a0b"));
    EXPECT_EQ(request.toString(), "DeleteUserSessionRequest[requestId()=1, userSessionIdHash=0a0b]");
    EXPECT_EQ(roundTrip(request).userSessionIdHash(), QByteArray::fromHex("0a0b"));

    const Parsed<DeleteUserSessionRequest> refused
        = parse<DeleteUserSessionRequest>(argsOf(qint32(1), QString("0a0b")));
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { quoted("Cannot read QByteArray by index 1") });
    // The response's error text survives the round trip.
    EXPECT_EQ(roundTrip(DeleteUserSessionResponse(1, ResponseError("No such session"))).error(),
        ResponseError("No such session"));
}

TEST(UserSessionInfosMessagesTest, TextsAndLists)
{
    EXPECT_EQ(UserSessionInfosRequest().toString(),
        "UserSessionInfosRequest[isNull()=true, requestId()=0, m_userId=0]");
    EXPECT_EQ(UserSessionInfosRequest(1, 8).toString(),
        "UserSessionInfosRequest[isNull()=false, requestId()=1, m_userId=8]");
    // The user id given as Int32 instead of Int64 makes the request null.
    EXPECT_TRUE(parse<UserSessionInfosRequest>(argsOf(qint32(1), qint32(8))).message.isNull());

    const UserSessionInfosResponse sent(
        2, ResponseError("denied"), 8, { sessionInfoWithHash('a'), sessionInfoWithHash('b') });
    const UserSessionInfosResponse read = roundTrip(sent);
    EXPECT_EQ(read.userSessionInfos(), sent.userSessionInfos());
    EXPECT_EQ(read.error(), ResponseError("denied"));
    // The text shows only the number of infos, not their contents.
    EXPECT_EQ(read.toString(),
        "UserSessionInfosResponse[m_requestId=2, m_error=ResponseError[m_errorCode.name()="
        "CommonError, m_errorText=denied], m_userId=8, m_userSessionInfos.size()=2]");
    EXPECT_EQ(UserSessionInfosResponse().toString(),
        "UserSessionInfosResponse[Null, m_userId=0, m_userSessionInfos.size()=0]");

    // Infos that do not read fail the response after the infos' own line.
    const ArgList badInfos = argsOf(qint32(2), QByteArray(), qint64(8), QByteArray("junk"));
    const Parsed<UserSessionInfosResponse> refused = parse<UserSessionInfosResponse>(badInfos);
    EXPECT_TRUE(refused.message.isNull());
    ASSERT_EQ(refused.lines.size(), 2);
    EXPECT_EQ(refused.lines.last(), wrongArgsLine(badInfos));
}

TEST(UserSessionEventsTest, InfoEventsAndDeletion)
{
    // Both info events read the same body; an empty one is the null info.
    const auto check = [&]<typename Event>() {
        const QString name = Event().type().name();
        const Parsed<Event> empty = parse<Event>(argsOf(QByteArray()));
        EXPECT_FALSE(empty.message.isNull()) << qPrintable(name);
        EXPECT_TRUE(empty.message.userSessionInfo().isNull()) << qPrintable(name);
        EXPECT_TRUE(empty.lines.isEmpty()) << qPrintable(name);
        // The null info writes as a single empty byte array, matching the empty body read just
        // above.
        EXPECT_EQ(Event(UserSessionInfo()).toArgs(), argsOf(QByteArray())) << qPrintable(name);
        EXPECT_EQ(roundTrip(Event(sessionInfoWithHash('c'))).userSessionInfo(), sessionInfoWithHash('c'))
            << qPrintable(name);
        // The whole body is one item holding exactly the serializer's bytes.
        EXPECT_EQ(Event(sessionInfoWithHash('c')).toArgs(),
            argsOf(UserSessionInfoSerializer::toByteArray(sessionInfoWithHash('c'))));

        const ArgList badInfo = argsOf(QByteArray("junk"));
        const Parsed<Event> refused = parse<Event>(badInfo);
        EXPECT_TRUE(refused.message.isNull()) << qPrintable(name);
        EXPECT_EQ(refused.lines.last(), wrongArgsLine(badInfo)) << qPrintable(name);
        EXPECT_EQ(refused.message.toString(), name + "[Null]");
        // An Int64 in place of the info bytes makes the event null.
        EXPECT_TRUE(parse<Event>(argsOf(qint64(1))).message.isNull()) << qPrintable(name);
    };
    check.operator()<UserSessionCreatedEvent>();
    check.operator()<UserSessionInfoUpdatedEvent>();
    EXPECT_EQ(UserSessionCreatedEvent(sessionInfoWithHash('a')).toString(),
        "UserSessionCreatedEvent[m_userSessionInfo=" + sessionInfoWithHash('a').toString() + "]");

    // The hash is printed as hex, and a QString in the hash's place is refused.
    EXPECT_EQ(UserSessionDeletedEvent(QByteArray::fromHex("ff01")).toString(),
        "UserSessionDeletedEvent[m_userSessionIdHash=ff01]");
    EXPECT_TRUE(parse<UserSessionDeletedEvent>(argsOf(QString("ff01"))).message.isNull());
    EXPECT_EQ(UserSessionDeletedEvent().toString(), "UserSessionDeletedEvent[Null]");
}
