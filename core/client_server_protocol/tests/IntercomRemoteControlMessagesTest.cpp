/*
 * Checks the intercom summary request and event, the remote control grant request and the relay of
 * remote input events. Id lists in these bodies are read sorted and without repeats, and are
 * written back in that form. A refused body leaves a null message whose id accessors answer -1, a
 * text form that shows the null state, and one wrong-args line. The input event test builds the
 * message from raw bytes through NetworkMessage::createFromByteArray, then checks that its clone
 * writes the same body.
 */
#include "RemoteUserInputEvent.h"
#include "SetRemoteControlEnabledRequest.h"
#include "SetUserIntercomSummaryRequest.h"
#include "UserIntercomSummaryUpdatedEvent.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;

using Ids = QList<qint64>;

TEST(SetUserIntercomSummaryRequestTest, ListsSortedWithoutRepeats)
{
    // {7, 3, 7, 5} becomes {3, 5, 7}, {9, -2} becomes {-2, 9} and {1, 1} becomes {1}. Negative ids
    // are sorted, not rejected.
    const Parsed<SetUserIntercomSummaryRequest> read = parse<SetUserIntercomSummaryRequest>(
        argsOf(qint32(4), Ids { 7, 3, 7, 5 }, Ids { 9, -2 }, Ids {}, Ids { 1, 1 }));
    EXPECT_FALSE(read.message.isNull());
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_EQ(read.message.listenInRoomIds(), (Ids { 3, 5, 7 }));
    EXPECT_EQ(read.message.toArgs(), argsOf(qint32(4), Ids { 3, 5, 7 }, Ids { -2, 9 }, Ids {}, Ids { 1 }));
    EXPECT_EQ(read.message.toString(),
        "SetUserIntercomSummaryRequest[requestId()=4, m_listenInRoomIds={3,5,7}, m_talkToRoomIds={-2,9}, "
        "m_watchVideoInRoomIds={}, m_streamVideoToRoomIds={1}]");

    // All four lists may be empty.
    const Parsed<SetUserIntercomSummaryRequest> empty
        = parse<SetUserIntercomSummaryRequest>(argsOf(qint32(4), Ids {}, Ids {}, Ids {}, Ids {}));
    EXPECT_FALSE(empty.message.isNull());
    EXPECT_TRUE(empty.lines.isEmpty());

    // Refused bodies: only three lists, an Int16 list in the third slot, and an Int64 request id.
    for (const ArgList& args : { argsOf(qint32(4), Ids {}, Ids {}, Ids {}),
             argsOf(qint32(4), Ids {}, Ids {}, QList<qint16> {}, Ids {}),
             argsOf(qint64(4), Ids {}, Ids {}, Ids {}, Ids {}) }) {
        const Parsed<SetUserIntercomSummaryRequest> refused = parse<SetUserIntercomSummaryRequest>(args);
        EXPECT_TRUE(refused.message.isNull());
        EXPECT_EQ(refused.message.toString(), "SetUserIntercomSummaryRequest[Null]");
        EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(args) });
    }
}

TEST(UserIntercomSummaryUpdatedEventTest, SummaryMemberByMember)
{
    const UserIntercomSummary summary(7, { 1, 2 }, {}, { 3 }, { 4, 5, 6 });
    const UserIntercomSummaryUpdatedEvent event(summary);
    // The event has no request id: its body is the user id followed by the four lists.
    EXPECT_EQ(event.toArgs(), argsOf(qint64(7), Ids { 1, 2 }, Ids {}, Ids { 3 }, Ids { 4, 5, 6 }));
    EXPECT_EQ(event.toString(),
        "UserIntercomSummaryUpdatedEvent[m_userIntercomSummary=" + summary.toString() + "]");
    EXPECT_EQ(roundTrip(event).userIntercomSummary(), summary);

    // Lists in the body are sorted and cleared of repeats before the summary
    // is built.
    EXPECT_EQ(parse<UserIntercomSummaryUpdatedEvent>(
                  argsOf(qint64(7), Ids { 2, 1, 2 }, Ids {}, Ids { 3, 3 }, Ids { 6, 4, 5 }))
                  .message.userIntercomSummary(),
        summary);

    // The null flag of the summary does not travel: a null summary writes
    // user 0 and empty lists, which read back as a summary that is not null.
    const UserIntercomSummaryUpdatedEvent ofNull { UserIntercomSummary() };
    EXPECT_FALSE(ofNull.isNull());
    EXPECT_EQ(ofNull.toArgs(), argsOf(qint64(0), Ids {}, Ids {}, Ids {}, Ids {}));
    const UserIntercomSummaryUpdatedEvent readOfNull = roundTrip(ofNull);
    EXPECT_FALSE(readOfNull.isNull());
    EXPECT_FALSE(readOfNull.userIntercomSummary().isNull());
    EXPECT_EQ(readOfNull.userIntercomSummary().userId(), 0);

    // A QByteArray in the first list slot refuses the event and leaves its summary null.
    const ArgList bytesInPlaceOfList = argsOf(qint64(7), QByteArray("x"), Ids {}, Ids {}, Ids {});
    const Parsed<UserIntercomSummaryUpdatedEvent> refused
        = parse<UserIntercomSummaryUpdatedEvent>(bytesInPlaceOfList);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_TRUE(refused.message.userIntercomSummary().isNull());
    EXPECT_EQ(refused.message.toString(), "UserIntercomSummaryUpdatedEvent[Null]");
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(bytesInPlaceOfList) });
}

TEST(SetRemoteControlEnabledRequestTest, UsersAndNullText)
{
    const SetRemoteControlEnabledRequest read
        = parse<SetRemoteControlEnabledRequest>(argsOf(qint32(3), qint64(77), Ids { 9, 4, 9 })).message;
    // {9, 4, 9} becomes {4, 9}, and the text form prints it in square brackets along with
    // isNull().
    EXPECT_EQ(read.enabledUserIds(), (Ids { 4, 9 }));
    EXPECT_EQ(read.toArgs(), argsOf(qint32(3), qint64(77), Ids { 4, 9 }));
    EXPECT_EQ(read.toString(),
        "SetRemoteControlEnabledRequest[isNull()=false, requestId()=3, m_roomId=77, m_enabledUserIds=[4,9]]");

    // An empty list withdraws every grant: an ordinary request.
    const Parsed<SetRemoteControlEnabledRequest> none
        = parse<SetRemoteControlEnabledRequest>(argsOf(qint32(3), qint64(77), Ids {}));
    EXPECT_FALSE(none.message.isNull());
    EXPECT_TRUE(none.message.enabledUserIds().isEmpty());
    EXPECT_TRUE(none.lines.isEmpty());

    // Without the list the request is refused. Its room id is -1 and its text shows request id 0.
    const ArgList noList = argsOf(qint32(3), qint64(77));
    const Parsed<SetRemoteControlEnabledRequest> refused = parse<SetRemoteControlEnabledRequest>(noList);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.roomId(), -1);
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(noList) });
    EXPECT_EQ(refused.message.toString(),
        "SetRemoteControlEnabledRequest[isNull()=true, requestId()=0, m_roomId=-1, m_enabledUserIds=[]]");
}

// The server relays the received event itself: what it writes to the
// controlled user is the body it got, byte for byte.
TEST(RemoteUserInputEventTest, RelayedAsReceived)
{
    // Room 77, master user 2, slave user 8 and four bytes of event data.
    const ArgList received = argsOf(qint64(77), qint64(2), qint64(8), QByteArray::fromHex("0102ff00"));
    // The unique_ptr owns the message that createFromByteArray returns. The assertions require it
    // to be a RemoteUserInputEvent before clone() is used.
    const std::unique_ptr<NetworkMessage> message(
        NetworkMessage::createFromByteArray(QByteArray::fromHex("ab00") + received.toByteArray()));
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->type(), NetworkMessageType::RemoteUserInputEvent);
    const std::unique_ptr<NetworkMessage> relayed(message->clone());
    // The clone writes the room, both users and the event data exactly as received.
    EXPECT_EQ(relayed->toArgs(), received);
    // Event data is printed only by size.
    EXPECT_EQ(relayed->toString(),
        "RemoteUserInputEvent[m_roomId=77, m_masterUserId=2, m_slaveUserId=8, "
        "m_eventData=QByteArray[size=4]]");

    // Without the event data the event is refused, and all three id accessors answer -1.
    const ArgList noData = argsOf(qint64(77), qint64(2), qint64(8));
    const Parsed<RemoteUserInputEvent> refused = parse<RemoteUserInputEvent>(noData);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.roomId(), -1);
    EXPECT_EQ(refused.message.masterUserId(), -1);
    EXPECT_EQ(refused.message.slaveUserId(), -1);
    EXPECT_EQ(refused.message.toString(), "RemoteUserInputEvent[Null]");
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(noData) });
}
