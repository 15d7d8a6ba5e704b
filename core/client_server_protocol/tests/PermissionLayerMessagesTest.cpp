/*
 * Tests the wire form, round trip and text form of the permission-layer requests and change
 * events, and of the request and response for a forced password change. Two helpers build fixed
 * global and room permission sets with a few keys set. Messages are compared after toArgs,
 * roundTrip, and parse, which returns the read message together with the critical lines logged
 * while reading. A malformed body must give a null message and a wrong-args line. A permission set
 * that cannot be read counts as malformed, never as an empty set.
 */
#include "BasicGlobalPermissionsChangedEvent.h"
#include "BasicPrivateRoomPermissionsChangedEvent.h"
#include "BasicPublicRoomPermissionsChangedEvent.h"
#include "ForceUserToChangeItsPasswordRequest.h"
#include "ForceUserToChangeItsPasswordResponse.h"
#include "SetPersonalGlobalPermissionsRequest.h"
#include "SetPersonalRoomPermissionsRequest.h"
#include "SetRoomPermissionLayerRequest.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

namespace {

RoomPermissions roomPermissions()
{
    // Three keys are set, one Granted among two Denied, so a reader that drops or swaps states
    // would fail the comparisons.
    RoomPermissions permissions;
    permissions.setStateOfKey(1, PermissionState::Denied);
    permissions.setStateOfKey(13, PermissionState::Granted);
    permissions.setStateOfKey(24, PermissionState::Denied);
    return permissions;
}

GlobalPermissions globalPermissions()
{
    GlobalPermissions permissions;
    permissions.setStateOfKey(3, PermissionState::Granted);
    permissions.setStateOfKey(7, PermissionState::Denied);
    return permissions;
}

// The explicit length keeps both bytes. The set readers reject them as a list and log
// "ArgMap::fromByteArray failed".
const QByteArray kNotAList("\xff\x01", 2);

} // namespace

TEST(PermissionLayerMessagesTest, SetsAndIdsSurviveTheirRequests)
{
    // The user comes before the room on the wire; the text names the room
    // first.
    const SetPersonalRoomPermissionsRequest personalRoom(5, 7, 9, roomPermissions());
    // A leading Int32, then the user id 7, then the room id 9, then the set as its own bytes.
    EXPECT_EQ(
        personalRoom.toArgs(), argsOf(qint32(5), qint64(7), qint64(9), roomPermissions().toByteArray()));
    const SetPersonalRoomPermissionsRequest personalRoomRead = roundTrip(personalRoom);
    EXPECT_EQ(personalRoomRead.userId(), 7);
    EXPECT_EQ(personalRoomRead.roomId(), 9);
    EXPECT_EQ(personalRoomRead.personalRoomPermissions(), roomPermissions());
    EXPECT_EQ(personalRoom.toString(),
        "SetPersonalRoomPermissionsRequest[m_roomId=9, m_userId=7, m_personalRoomPermissions="
            + roomPermissions().toString() + "]");

    const SetPersonalGlobalPermissionsRequest personalGlobal(5, 7, globalPermissions());
    EXPECT_EQ(personalGlobal.toArgs(), argsOf(qint32(5), qint64(7), globalPermissions().toByteArray()));
    EXPECT_EQ(roundTrip(personalGlobal).personalGlobalPermissions(), globalPermissions());
    EXPECT_EQ(personalGlobal.toString(),
        "SetPersonalGlobalPermissionsRequest[m_userId=7, m_personalGlobalPermissions="
            + globalPermissions().toString() + "]");

    const SetSpecificRoomPermissionsRequest specific(5, 9, roomPermissions());
    EXPECT_EQ(specific.toArgs(), argsOf(qint32(5), qint64(9), roomPermissions().toByteArray()));
    EXPECT_EQ(roundTrip(specific).specificRoomPermissions(), roomPermissions());
    EXPECT_EQ(roundTrip(specific).roomId(), 9);
    // A default-constructed request prints its type name with Null in place of its fields.
    EXPECT_EQ(SetSpecificRoomPermissionsRequest().toString(), "SetSpecificRoomPermissionsRequest[Null]");
}

// A set that cannot be read refuses the whole message: applied as all
// Inherited, it would silently reset a layer.
TEST(PermissionLayerMessagesTest, UnreadableSetsGiveNullMessages)
{
    struct Row
    {
        const char* name;
        ArgList args;
        QStringList lines; // before the "Wrong args:" line
    };
    // Only the row whose bytes are no list logs a line of its own. A string, a missing set or an
    // Int32 room id give just the wrong-args line.
    const QList<Row> rows = {
        { "no list", argsOf(qint32(5), qint64(9), kNotAList), { "ArgMap::fromByteArray failed" } },
        { "a String", argsOf(qint32(5), qint64(9), QString("set")), {} },
        { "missing", argsOf(qint32(5), qint64(9)), {} },
        { "an Int32 id", argsOf(qint32(5), qint32(9), roomPermissions().toByteArray()), {} },
    };
    for (const Row& row : rows) {
        const Parsed<SetSpecificRoomPermissionsRequest> read
            = parse<SetSpecificRoomPermissionsRequest>(row.args);
        EXPECT_TRUE(read.message.isNull()) << row.name;
        // The expected lines are the row's own lines followed by the wrong-args line for the whole
        // body.
        EXPECT_EQ(read.lines, row.lines + QStringList { wrongArgsLine(row.args) }) << row.name;
    }

    const ArgList personalGlobal = argsOf(qint32(5), qint64(7), kNotAList);
    // The personal requests refuse an unreadable set in the same way.
    EXPECT_TRUE(parse<SetPersonalGlobalPermissionsRequest>(personalGlobal).message.isNull());
    const ArgList personalRoom = argsOf(qint32(5), qint64(7), qint64(9), kNotAList);
    EXPECT_TRUE(parse<SetPersonalRoomPermissionsRequest>(personalRoom).message.isNull());

    // Empty bytes are the empty set: every entry Inherited.
    const Parsed<SetPersonalGlobalPermissionsRequest> empty
        = parse<SetPersonalGlobalPermissionsRequest>(argsOf(qint32(5), qint64(7), QByteArray()));
    EXPECT_FALSE(empty.message.isNull());
    // The empty set read from empty bytes equals a default-constructed GlobalPermissions, and
    // nothing is logged.
    EXPECT_EQ(empty.message.personalGlobalPermissions(), GlobalPermissions());
    EXPECT_TRUE(empty.lines.isEmpty());
}

TEST(PermissionLayerMessagesTest, ChangedEvents)
{
    const BasicGlobalPermissionsChangedEvent global(globalPermissions());
    EXPECT_EQ(global.toArgs(), argsOf(globalPermissions().toByteArray()));
    EXPECT_EQ(roundTrip(global).basicGlobalPermissions(), globalPermissions());
    EXPECT_EQ(global.toString(),
        "BasicGlobalPermissionsChangedEvent[m_basicGlobalPermissions=" + globalPermissions().toString()
            + "]");

    // The two room events share one body: only the type tells them apart.
    const BasicPrivateRoomPermissionsChangedEvent privateRooms(roomPermissions());
    const BasicPublicRoomPermissionsChangedEvent publicRooms
        = parse<BasicPublicRoomPermissionsChangedEvent>(privateRooms.toArgs()).message;
    EXPECT_EQ(publicRooms.basicPublicRoomPermissions(), roomPermissions());
    EXPECT_EQ(publicRooms.toArgs(), privateRooms.toArgs());

    ArgList longer = privateRooms.toArgs();
    // A trailing extra item is ignored, and the set still reads.
    longer.append(qint64(1));
    EXPECT_EQ(parse<BasicPrivateRoomPermissionsChangedEvent>(longer).message.basicPrivateRoomPermissions(),
        roomPermissions());

    // The null event has no null pair: it prints its all-Inherited set.
    const Parsed<BasicPublicRoomPermissionsChangedEvent> empty
        = parse<BasicPublicRoomPermissionsChangedEvent>(ArgList());
    EXPECT_TRUE(empty.message.isNull());
    EXPECT_EQ(empty.lines, QStringList { wrongArgsLine(ArgList()) });
    // The null event still prints, showing a default RoomPermissions in its field.
    EXPECT_EQ(empty.message.toString(),
        "BasicPublicRoomPermissionsChangedEvent[m_basicPublicRoomPermissions=" + RoomPermissions().toString()
            + "]");

    const ArgList notAList = argsOf(kNotAList);
    const Parsed<BasicGlobalPermissionsChangedEvent> refused
        = parse<BasicGlobalPermissionsChangedEvent>(notAList);
    EXPECT_TRUE(refused.message.isNull());
    // The set reader's line comes first, then the event's wrong-args line.
    EXPECT_EQ(refused.lines, (QStringList { "ArgMap::fromByteArray failed", wrongArgsLine(notAList) }));
}

TEST(ForceUserToChangeItsPasswordTest, Request)
{
    const ForceUserToChangeItsPasswordRequest request(5, 8);
    EXPECT_EQ(request.toArgs(), argsOf(qint32(5), qint64(8)));
    EXPECT_EQ(roundTrip(request).userId(), 8);
    // No request id in the text.
    EXPECT_EQ(request.toString(), "ForceUserToChangeItsPasswordRequest[m_userId=8]");
    // A trailing string item is ignored, and the user id still reads.
    EXPECT_EQ(parse<ForceUserToChangeItsPasswordRequest>(argsOf(qint32(5), qint64(8), QString("x")))
                  .message.userId(),
        8);
    // The user id must be a qint64. An Int32 one makes the request null.
    const ArgList int32Id = argsOf(qint32(5), qint32(8));
    const Parsed<ForceUserToChangeItsPasswordRequest> refused
        = parse<ForceUserToChangeItsPasswordRequest>(int32Id);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int32Id) });
}

// The temporary password goes to the administrator who asked, and nowhere
// else: neither the text form nor a malformed body's line shows it.
TEST(ForceUserToChangeItsPasswordTest, PasswordIsNeverPrinted)
{
    const QString password = "Xy7-secret-1";
    const ForceUserToChangeItsPasswordResponse response(5, ResponseError(), 8, password);
    // No error is sent as empty bytes between the leading Int32 and the user id, and the password
    // follows as a string.
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), QByteArray(), qint64(8), password));
    const ForceUserToChangeItsPasswordResponse read = roundTrip(response);
    EXPECT_EQ(read.newTemporaryPassword(), password);
    EXPECT_EQ(read.userId(), 8);
    // The text form shows only the password's length, 12, and the toLogString check below confirms
    // that the log form leaves the password out too.
    EXPECT_EQ(read.toString(),
        "ForceUserToChangeItsPasswordResponse[m_requestId=5, "
        "m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_userId=8, m_newTemporaryPassword.length()=12]");
    EXPECT_FALSE(read.toLogString().contains(password));

    // A refusal carries its error and an empty password, which prints as length 0.
    const ForceUserToChangeItsPasswordResponse refusal(5, ResponseError("denied"), 8, QString());
    EXPECT_TRUE(refusal.toString().endsWith("m_userId=8, m_newTemporaryPassword.length()=0]"));
    EXPECT_EQ(roundTrip(refusal).error(), ResponseError("denied"));

    const ArgList int32User = argsOf(qint32(5), QByteArray(), qint32(8), password);
    const Parsed<ForceUserToChangeItsPasswordResponse> refused
        = parse<ForceUserToChangeItsPasswordResponse>(int32User);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines,
        QStringList { wrongArgsLine("ArgList[Int32:5, ByteArray(0)[], Int32:8, String[***]]") });
}
