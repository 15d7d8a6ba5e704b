/*
 * Checks the invite requests, events and responses. Their fields are read by position: items after
 * the last field are ignored, and an item of the wrong type refuses the body with a null message
 * and one wrong-args line. Accept and decline messages, both requests and events, share one body
 * layout. Responses carry the request id and an error item.
 */
#include "AcceptInviteRequest.h"
#include "DeclineInviteRequest.h"
#include "InviteAcceptedEvent.h"
#include "InviteDeclinedEvent.h"
#include "InviteReceivedEvent.h"
#include "SendInviteRequest.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

TEST(InviteMessagesTest, RequestsReadByIndex)
{
    // Request id 7, room 12 and recipient 34.
    const Parsed<SendInviteRequest> read
        = parse<SendInviteRequest>(argsOf(qint32(7), qint64(12), qint64(34)));
    EXPECT_FALSE(read.message.isNull());
    EXPECT_EQ(read.message.requestId(), 7);
    EXPECT_EQ(read.message.roomId(), 12);
    EXPECT_EQ(read.message.recipientUserId(), 34);
    EXPECT_EQ(read.message.toString(), "SendInviteRequest[requestId()=7, m_roomId=12, m_recipientUserId=34]");
    // A fourth item of any type is ignored.
    EXPECT_FALSE(parse<SendInviteRequest>(argsOf(qint32(7), qint64(12), qint64(34), QString("extra")))
                     .message.isNull());

    // The request id must be an Int32, so this body is refused.
    const ArgList int64RequestId = argsOf(qint64(7), qint64(12), qint64(34));
    const Parsed<AcceptInviteRequest> refused = parse<AcceptInviteRequest>(int64RequestId);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int64RequestId) });
    EXPECT_EQ(refused.message.toString(), "AcceptInviteRequest[Null]");

    // Accept and decline share their body; only the type tells them apart.
    const AcceptInviteRequest accept(7, 12, 3);
    const DeclineInviteRequest decline(7, 12, 3);
    EXPECT_EQ(accept.toArgs(), decline.toArgs());
    EXPECT_NE(accept.toByteArray(false), decline.toByteArray(false));
    EXPECT_EQ(roundTrip(decline).senderUserId(), 3);
    EXPECT_EQ(decline.toString(), "DeclineInviteRequest[requestId()=7, m_roomId=12, m_senderUserId=3]");
}

TEST(InviteMessagesTest, EventsReadByIndex)
{
    EXPECT_EQ(roundTrip(InviteReceivedEvent(12, 3)).toString(),
        "InviteReceivedEvent[m_roomId=12, m_senderUserId=3]");
    // The accepted and declined events also write identical bodies.
    EXPECT_EQ(InviteAcceptedEvent(12, 34).toArgs(), InviteDeclinedEvent(12, 34).toArgs());
    EXPECT_EQ(roundTrip(InviteDeclinedEvent(12, 34)).recipientUserId(), 34);
    EXPECT_EQ(
        InviteAcceptedEvent(12, 34).toString(), "InviteAcceptedEvent[m_roomId=12, m_recipientUserId=34]");

    // The room id must be an Int64.
    const ArgList int32Room = argsOf(qint32(12), qint64(34));
    const Parsed<InviteAcceptedEvent> refused = parse<InviteAcceptedEvent>(int32Room);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int32Room) });
    EXPECT_EQ(refused.message.toString(), "InviteAcceptedEvent[Null]");
}

TEST(InviteMessagesTest, ResponsesCarryTheError)
{
    // The error text survives the round trip.
    EXPECT_EQ(roundTrip(SendInviteResponse(7, ResponseError("Not supported"))).error(),
        ResponseError("Not supported"));
    // No error is written as an empty QByteArray after the request id.
    EXPECT_EQ(AcceptInviteResponse(7, ResponseError()).toArgs(), argsOf(qint32(7), QByteArray()));
    // The error item is required, so a bare request id is refused.
    EXPECT_TRUE(parse<DeclineInviteResponse>(argsOf(qint32(7))).message.isNull());
    EXPECT_EQ(DeclineInviteResponse().toString(), "DeclineInviteResponse[Null]");
}
