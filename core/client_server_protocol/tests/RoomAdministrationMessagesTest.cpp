/*
 * Tests the room administration messages: adding a user to public rooms, cloning a room, per-room
 * setting flags, clearing chat history, broadcasting text, the data-sync event and importing
 * users. Most cases parse hand-built argument lists or round-trip a built message, then compare
 * fields, text forms and logged lines. A log capture checks that computing a chat-history range
 * stays silent even on extreme age limits and logs only when no range source exists. The import
 * case places one serialized user next to an unreadable entry. This shows that a partial list
 * fails the whole request and that no user data reaches the log.
 */
#include "AddUserToPublicRoomsRequest.h"
#include "AddUserToPublicRoomsResponse.h"
#include "BroadcastTextMessageRequest.h"
#include "ClearChatHistoryRequest.h"
#include "ClonePublicRoomRequest.h"
#include "ClonePublicRoomResponse.h"
#include "DataSyncRequiredEvent.h"
#include "ImportUsersRequest.h"
#include "ImportUsersResponse.h"
#include "NetworkMessage.h"
#include "SetAutoAddNewUsersToRoomRequest.h"
#include "SetCanUsersSelfAddToRoomRequest.h"
#include "SetCanUsersSelfRemoveFromRoomRequest.h"
#include "impl/UserToImportSerializer.h"

#include "LogCapture.h"
#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <climits>
#include <functional>
#include <memory>

using namespace client_server_protocol;
using client_server_protocol_impl::UserToImportSerializer;

// The request reads room ids 9, 4, 9 as 4, 9 and prints them in braces, so it keeps them as a
// sorted set.
TEST(AddUserToPublicRoomsMessagesTest, RequestSortsResponseKeepsOrder)
{
    const Parsed<AddUserToPublicRoomsRequest> read
        = parse<AddUserToPublicRoomsRequest>(argsOf(qint32(1), qint64(8), QList<qint64> { 9, 4, 9 }));
    EXPECT_FALSE(read.message.isNull());
    EXPECT_EQ(read.message.roomIds(), (QList<qint64> { 4, 9 }));
    EXPECT_EQ(read.message.toString(), "AddUserToPublicRoomsRequest[m_userId=8, m_roomIds={4,9}]");
    // Without the room list the request is refused with the wrong-args line of the full list.
    const ArgList noRooms = argsOf(qint32(1), qint64(8));
    EXPECT_EQ(parse<AddUserToPublicRoomsRequest>(noRooms).lines, QStringList { wrongArgsLine(noRooms) });

    // The response keeps both order and duplicates, 9, 4, 9, unlike the request.
    const AddUserToPublicRoomsResponse response
        = roundTrip(AddUserToPublicRoomsResponse(1, ResponseError(), QList<qint64> { 9, 4, 9 }));
    EXPECT_EQ(response.userAddedToRoomIds(), (QList<qint64> { 9, 4, 9 }));
    EXPECT_EQ(response.toString(),
        "AddUserToPublicRoomsResponse[m_requestId=1, m_error=ResponseError["
        "m_errorCode.name()=NoError, m_errorText=], m_userAddedToRoomIds={9,4,9}]");
    // An error response built without a list carries an empty one.
    EXPECT_TRUE(AddUserToPublicRoomsResponse(1, ResponseError("denied")).userAddedToRoomIds().isEmpty());
    // A request id and empty error bytes without the room list are refused.
    EXPECT_TRUE(parse<AddUserToPublicRoomsResponse>(argsOf(qint32(1), QByteArray())).message.isNull());
}

TEST(ClonePublicRoomMessagesTest, CreatedRoomIdOrMinusOne)
{
    // An error response still writes a created room id of -1, so the body always has three items.
    EXPECT_EQ(ClonePublicRoomResponse(1, ResponseError("No such room")).toArgs(),
        argsOf(qint32(1), ResponseError("No such room").toByteArray(), qint64(-1)));
    // A default response also reports -1, so -1 means no room was created.
    EXPECT_EQ(ClonePublicRoomResponse().createdRoomId(), -1);
    EXPECT_EQ(roundTrip(ClonePublicRoomResponse(1, 78)).createdRoomId(), 78);
    EXPECT_EQ(ClonePublicRoomResponse(1, 78).toString(),
        "ClonePublicRoomResponse[m_requestId=1, m_error=ResponseError["
        "m_errorCode.name()=NoError, m_errorText=], m_createdRoomId=78]");
    EXPECT_TRUE(parse<ClonePublicRoomResponse>(argsOf(qint32(1), QByteArray())).message.isNull());

    // The request's text form leaves out the request id.
    EXPECT_EQ(ClonePublicRoomRequest(1, 77, "Kitchen II").toString(),
        "ClonePublicRoomRequest[m_roomIdToBeCloned=77, m_clonedRoomName=Kitchen II]");
    // A body without the room name is refused.
    EXPECT_TRUE(parse<ClonePublicRoomRequest>(argsOf(qint32(1), qint64(77))).message.isNull());
}

// All three items are required, unlike the per-user room flags.
TEST(RoomSettingFlagRequestsTest, AllItemsRequired)
{
    // A templated lambda runs identical checks on three flag request classes. The class name comes
    // from a default instance's type, so the expected texts need no per-class literal.
    const auto check = [&]<typename Request>(
                           std::function<bool(const Request&)> flagOf, const QString& label) {
        const QString name = Request().type().name();
        // A fourth, extra item is ignored when read and is not written back by toArgs, which gives
        // exactly three items.
        const Request read = parse<Request>(argsOf(qint32(1), qint64(7), true, QString("extra"))).message;
        EXPECT_FALSE(read.isNull()) << qPrintable(name);
        EXPECT_TRUE(flagOf(read)) << qPrintable(name);
        EXPECT_EQ(read.roomId(), 7);
        EXPECT_EQ(read.toString(), name + "[m_roomId=7, " + label + "=true]");
        EXPECT_EQ(read.toArgs(), argsOf(qint32(1), qint64(7), true));
        // The flag must be present and must be a bool. Dropping it, or sending qint8 1 in its
        // place, refuses the request with the wrong-args line.
        for (const ArgList& bad : { argsOf(qint32(1), qint64(7)), argsOf(qint32(1), qint64(7), qint8(1)) }) {
            const Parsed<Request> refused = parse<Request>(bad);
            EXPECT_TRUE(refused.message.isNull()) << qPrintable(name);
            EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(bad) }) << qPrintable(name);
        }
        // Each class prints Null for a default instance.
        EXPECT_EQ(Request().toString(), name + "[Null]");
    };
    check.operator()<SetCanUsersSelfRemoveFromRoomRequest>(
        [](const SetCanUsersSelfRemoveFromRoomRequest& r) { return r.canUsersSelfRemoveFromRoom(); },
        "m_canUsersSelfRemoveFromRoom");
    check.operator()<SetCanUsersSelfAddToRoomRequest>(
        [](const SetCanUsersSelfAddToRoomRequest& r) { return r.canUsersSelfAddToRoom(); },
        "m_canUsersSelfAddToRoom");
    check.operator()<SetAutoAddNewUsersToRoomRequest>(
        [](const SetAutoAddNewUsersToRoomRequest& r) { return r.autoAddNewUsersToRoom(); },
        "m_autoAddNewUsersToRoom");
}

// A request carries exactly one source of its range: an explicit range
// (age limit -1) or an age limit.
TEST(ClearChatHistoryRequestTest, RangeOrAgeLimit)
{
    // A fixed now makes the age-limit arithmetic exact.
    constexpr qint64 kNow = 1700000000000;
    // An age limit of -1 selects the explicit range from the last two items. Its local form equals
    // it whatever now is.
    const ClearChatHistoryRequest byRange
        = parse<ClearChatHistoryRequest>(argsOf(qint32(1), qint64(5), qint64(-1), qint64(1000), qint64(2000)))
              .message;
    EXPECT_FALSE(byRange.isNull());
    EXPECT_EQ(byRange.topLevelTextMessageCreatedTimeRange(), TimeRange(1000, 2000));
    EXPECT_EQ(byRange.toLocalTimeTopLevelTextMessageCreatedTimeRange(kNow), TimeRange(1000, 2000));

    // A positive age limit wins over the range items. The stored range is null, and the local
    // range runs from 0 to now minus the limit: 1700000000000 − 86400000 = 1699913600000.
    const ClearChatHistoryRequest byAge = parse<ClearChatHistoryRequest>(
        argsOf(qint32(1), qint64(5), qint64(86400000), qint64(1000), qint64(2000)))
                                              .message;
    EXPECT_FALSE(byAge.isNull());
    EXPECT_EQ(byAge.ageLimitInMillis(), 86400000);
    EXPECT_TRUE(byAge.topLevelTextMessageCreatedTimeRange().isNull());
    EXPECT_EQ(byAge.toLocalTimeTopLevelTextMessageCreatedTimeRange(kNow), TimeRange(0, kNow - 86400000));
    // The null range is written as two zeros, and the text prints it as the epoch at both ends.
    EXPECT_EQ(byAge.toArgs(), argsOf(qint32(1), qint64(5), qint64(86400000), qint64(0), qint64(0)));
    EXPECT_EQ(byAge.toString(),
        "ClearChatHistoryRequest[m_roomId=5, m_topLevelTextMessageCreatedTimeRange="
        "Jan 1, 1970 00:00:00 - Jan 1, 1970 00:00:00]");

    struct Row
    {
        qint64 ageLimit;
        TimeRange range;
    };
    // The end is now minus the limit: 0 gives now, and -2 gives now + 2. LLONG_MAX gives a large
    // negative end without overflow because now is positive. For LLONG_MIN and LLONG_MIN + 1 the
    // difference exceeds LLONG_MAX and is clamped there.
    for (const Row& row : QList<Row> {
             { 0, TimeRange(0, kNow) },
             { -2, TimeRange(0, kNow + 2) },
             { LLONG_MAX, TimeRange(0, kNow - LLONG_MAX) },
             // Beyond the 64-bit range the end saturates instead of wrapping.
             { LLONG_MIN, TimeRange(0, LLONG_MAX) },
             { LLONG_MIN + 1, TimeRange(0, LLONG_MAX) },
         }) {
        // A fresh capture per row, so a line logged for one limit can't be blamed on another. No
        // row may log anything.
        LogCapture log;
        EXPECT_EQ(
            ClearChatHistoryRequest(1, 5, row.ageLimit).toLocalTimeTopLevelTextMessageCreatedTimeRange(kNow),
            row.range)
            << row.ageLimit;
        EXPECT_TRUE(log.texts().isEmpty());
    }

    // Without an injected time the system clock is used.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // An age limit of 0 makes the end equal to now, so it must lie between the clock reads taken
    // before and after the call.
    const TimeRange now = ClearChatHistoryRequest(1, 5, 0).toLocalTimeTopLevelTextMessageCreatedTimeRange();
    EXPECT_GE(now.end(), before);
    EXPECT_LE(now.end(), QDateTime::currentMSecsSinceEpoch());
}

TEST(ClearChatHistoryRequestTest, NoRangeWithoutOneSource)
{
    LogCapture log;
    // A default request yields a null range and logs nothing.
    EXPECT_TRUE(ClearChatHistoryRequest().toLocalTimeTopLevelTextMessageCreatedTimeRange(1000).isNull());
    EXPECT_TRUE(log.texts().isEmpty());
    // A request built from a null range has neither source, yields a null range and logs the
    // single line checked next.
    EXPECT_TRUE(ClearChatHistoryRequest(1, 5, TimeRange())
                    .toLocalTimeTopLevelTextMessageCreatedTimeRange(1000)
                    .isNull());
    EXPECT_EQ(log.texts(), QStringList { "No source of truth" });

    const ArgList twoItems = argsOf(qint32(1), qint64(5));
    const Parsed<ClearChatHistoryRequest> refused = parse<ClearChatHistoryRequest>(twoItems);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(twoItems) });
    EXPECT_EQ(refused.message.toString(), "ClearChatHistoryRequest[Null]");

    // Extreme explicit ranges print and travel as they are.
    const ClearChatHistoryRequest extreme(1, 5, TimeRange(LLONG_MIN, LLONG_MAX));
    EXPECT_FALSE(extreme.toString().isEmpty());
    EXPECT_EQ(roundTrip(extreme).topLevelTextMessageCreatedTimeRange(), TimeRange(LLONG_MIN, LLONG_MAX));
}

TEST(BroadcastTextMessageRequestTest, FallbacksAndRecipients)
{
    // The qint16 7 and the qint8 0 are both unexpected values. Each falls back, to TextPlain and
    // Regular, and is logged. The line for 0 comes first, although 7 precedes it in the body.
    const Parsed<BroadcastTextMessageRequest> fallbacks = parse<BroadcastTextMessageRequest>(
        argsOf(qint32(1), QByteArray(), qint16(7), qint8(0), QString("hi"), QByteArray("p")));
    EXPECT_FALSE(fallbacks.message.isNull());
    EXPECT_EQ(fallbacks.message.textMarkupType(), TextMarkupType::TextPlain);
    EXPECT_EQ(fallbacks.message.textMessageType(), TextMessageType::Regular);
    EXPECT_EQ(fallbacks.lines, (QStringList { "Unexpected value: 0", "Unexpected value: 7" }));
    // Empty recipient bytes are the null recipients, silently, and are
    // written back empty.
    EXPECT_TRUE(fallbacks.message.recipients().isNull());
    // Seeded non-empty so the check proves get() replaced it with the empty recipient bytes
    // written at index 1.
    QByteArray recipientBytes("x");
    ASSERT_TRUE(fallbacks.message.toArgs().get(1, &recipientBytes));
    EXPECT_TRUE(recipientBytes.isEmpty());

    // Unreadable non-empty recipient bytes also give null recipients but, unlike empty bytes, log
    // one line. The message itself stays valid.
    const Parsed<BroadcastTextMessageRequest> badRecipients = parse<BroadcastTextMessageRequest>(
        argsOf(qint32(1), QByteArray("junk"), qint16(0), qint8(1), QString("hi"), QByteArray()));
    EXPECT_FALSE(badRecipients.message.isNull());
    EXPECT_TRUE(badRecipients.message.recipients().isNull());
    EXPECT_EQ(badRecipients.lines.size(), 1);

    // Every field is set to a non-default value. The properties print only their length, 5.
    const BroadcastTextMessageRequest sent(2, TextMessageBroadcastRecipients({ 3 }, false, {}, true),
        TextMessageType::Meeting, TextMarkupType::TextHtml, "hello", QByteArray(5, 'p'));
    EXPECT_EQ(roundTrip(sent).recipients(), sent.recipients());
    EXPECT_EQ(sent.toString(),
        "BroadcastTextMessageRequest[requestId()=2, m_recipients=" + sent.recipients().toString()
            + ", m_textMessageType.name()=Meeting, m_textMarkupType.name()=TextHtml, m_text=hello, "
              "m_properties.length()=5]");

    // Without the properties item the request is refused.
    const ArgList noProperties = argsOf(qint32(1), QByteArray(), qint16(0), qint8(1), QString("hi"));
    EXPECT_EQ(
        parse<BroadcastTextMessageRequest>(noProperties).lines, QStringList { wrongArgsLine(noProperties) });
}

TEST(DataSyncRequiredEventTest, CarriesNothing)
{
    // The extra string item is ignored. The event is non-null, logs nothing and writes an empty
    // body.
    const Parsed<DataSyncRequiredEvent> read = parse<DataSyncRequiredEvent>(argsOf(qint32(1), QString("x")));
    EXPECT_FALSE(read.message.isNull());
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_EQ(read.message.toArgs(), ArgList());
    EXPECT_EQ(read.message.toString(), "DataSyncRequiredEvent[]");
    EXPECT_EQ(DataSyncRequiredEvent().toString(), "DataSyncRequiredEvent[Null]");
    // The byte form is the type id alone.
    EXPECT_EQ(DataSyncRequiredEvent(false).toByteArray(true), QByteArray::fromHex("4500"));
    const std::unique_ptr<NetworkMessage> created(
        NetworkMessage::createFromByteArray(QByteArray::fromHex("4500")));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->type(), NetworkMessageType::DataSyncRequiredEvent);
}

// The imported users carry passwords: neither text forms nor log lines show
// any of their data.
TEST(ImportUsersRequestTest, NoUserDataInTextsOrLogs)
{
    // Member room ids given as 9, 3 read back sorted as 3, 9, while the password survives the
    // round trip unchanged.
    const QList<UserToImport> users { UserToImport(
        "jdoe", "s3cret", UserStatus::Active, false, UserProperties(), { 9, 3 }, {}) };
    const ImportUsersRequest request(1, users);
    // The text form shows only how many users there are.
    EXPECT_EQ(request.toString(), "ImportUsersRequest[m_usersToImport.size()=1]");
    const ImportUsersRequest read = roundTrip(request);
    ASSERT_EQ(read.usersToImport().size(), 1);
    EXPECT_EQ(read.usersToImport().first().password(), "s3cret");
    EXPECT_EQ(read.usersToImport().first().memberRoomIds(), (QList<qint64> { 3, 9 }));

    // A user list whose second user does not read fails the whole request.
    ArgList userList;
    // The first entry is a valid serialized user. The second is raw bytes not written by the
    // serializer, so reading it fails.
    userList.append(UserToImportSerializer::toByteArray(users.first()));
    userList.append(QByteArray("jdoe:s3cret"));
    const Parsed<ImportUsersRequest> refused
        = parse<ImportUsersRequest>(argsOf(qint32(1), userList.toByteArray()));
    EXPECT_TRUE(refused.message.isNull());
    ASSERT_EQ(refused.lines.size(), 1);
    // Exactly one wrong-args line, and it may contain neither the test user's name nor the
    // password, although such lines elsewhere print the argument list.
    EXPECT_TRUE(refused.lines.first().startsWith("Wrong args: "));
    EXPECT_FALSE(refused.lines.first().contains("s3cret")) << qPrintable(refused.lines.first());
    EXPECT_FALSE(refused.lines.first().contains("jdoe")) << qPrintable(refused.lines.first());

    // An error response carries its text through the round trip unchanged.
    EXPECT_EQ(roundTrip(ImportUsersResponse(1, ResponseError("The userName required"))).error(),
        ResponseError("The userName required"));
}
