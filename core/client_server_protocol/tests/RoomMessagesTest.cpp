#include "CreatePrivateRoomRequest.h"
#include "CreatePrivateRoomResponse.h"
#include "CreatePublicRoomRequest.h"
#include "CreatePublicRoomResponse.h"
#include "DeleteRoomRequest.h"
#include "RoomsByRoomIdsRequest.h"
#include "RoomsByRoomIdsResponse.h"
#include "SetPublicRoomModeratorRequest.h"
#include "SetRoomArchivedRequest.h"
#include "SetRoomNotificationsMutedRequest.h"
#include "SetRoomPinnedRequest.h"
#include "impl/NetworkMessageUtil.h"
#include "impl/RoomSerializer.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace client_server_protocol;
using client_server_protocol_impl::NetworkMessageUtil;
using client_server_protocol_impl::RoomSerializer;

namespace {

Room room(qint64 roomId, RoomType type = RoomType::Public)
{
    RoomProperties properties;
    properties.setCanUserSelfAddToThisRoom(true);
    return Room(roomId, type, "room " + QString::number(roomId), properties, 100 + roomId, 200 + roomId);
}

QList<qint64> roomIds(const RoomSet& rooms)
{
    QList<qint64> ids;
    for (const Room& r : rooms) {
        ids.append(r.roomId());
    }
    return ids;
}

QByteArray roomListOf(const QList<QByteArray>& roomForms)
{
    ArgList args;
    for (const QByteArray& form : roomForms) {
        args.append(form);
    }
    return args.toByteArray();
}

} // namespace

TEST(RoomsByRoomIdsRequestTest, ReadIdsAreSortedButWrittenAsGiven)
{
    const RoomsByRoomIdsRequest built(4, { 5, 3, 5 });
    EXPECT_EQ(built.toArgs(), argsOf(qint32(4), QList<qint64> { 5, 3, 5 }));

    const Parsed<RoomsByRoomIdsRequest> read = parse<RoomsByRoomIdsRequest>(built.toArgs());
    EXPECT_EQ(read.message.roomIds(), (QList<qint64> { 3, 5 }));
    EXPECT_EQ(read.message.toString(), "RoomsByRoomIdsRequest[requestId()=4, m_roomIds={3,5}]");
    EXPECT_EQ(RoomsByRoomIdsRequest(4, {}).toString(), "RoomsByRoomIdsRequest[requestId()=4, m_roomIds={}]");

    const ArgList bytesInstead = argsOf(qint32(4), QByteArray("x"));
    const Parsed<RoomsByRoomIdsRequest> refused = parse<RoomsByRoomIdsRequest>(bytesInstead);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(bytesInstead) });
    EXPECT_EQ(refused.message.toString(), "RoomsByRoomIdsRequest[Null]");
}

// The three flag requests take their Bool only from a body of exactly three
// items; two items, or four and more, clear the flag and are accepted.
TEST(RoomFlagRequestsTest, FlagIsReadOnlyFromThreeItems)
{
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        bool flag;
    };
    const QList<Row> rows = {
        { "two items", argsOf(qint32(1), qint64(7)), false, false },
        { "three items, true", argsOf(qint32(1), qint64(7), true), false, true },
        { "three items, false", argsOf(qint32(1), qint64(7), false), false, false },
        { "three items, Int8 flag", argsOf(qint32(1), qint64(7), qint8(1)), true, false },
        { "four items, true", argsOf(qint32(1), qint64(7), true, qint32(0)), false, false },
        { "four items, Int8 third", argsOf(qint32(1), qint64(7), qint8(1), qint32(0)), false, false },
        { "room id Int32", argsOf(qint32(1), qint32(7), true), true, false },
        { "one item", argsOf(qint32(1)), true, false },
    };
    // Each class reads the same way; the flag is reached through its own
    // getter.
    const auto check = [&]<typename Request>(std::function<bool(const Request&)> flagOf) {
        for (const Row& row : rows) {
            const Parsed<Request> read = parse<Request>(row.args);
            const QString name = Request().type().name() + ": " + row.name;
            EXPECT_EQ(read.message.isNull(), row.isNull) << qPrintable(name);
            EXPECT_EQ(flagOf(read.message), row.flag) << qPrintable(name);
            EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
                << qPrintable(name);
            if (!row.isNull) {
                EXPECT_EQ(read.message.roomId(), 7);
                // Written back, the flag is always there.
                EXPECT_EQ(read.message.toArgs(), argsOf(qint32(1), qint64(7), row.flag)) << qPrintable(name);
            }
        }
    };
    check.operator()<SetRoomArchivedRequest>(
        [](const SetRoomArchivedRequest& r) { return r.isRoomArchived(); });
    check.operator()<SetRoomPinnedRequest>([](const SetRoomPinnedRequest& r) { return r.isRoomPinned(); });
    check.operator()<SetRoomNotificationsMutedRequest>(
        [](const SetRoomNotificationsMutedRequest& r) { return r.isRoomNotificationsMuted(); });

    EXPECT_EQ(
        SetRoomPinnedRequest(1, 7, true).toString(), "SetRoomPinnedRequest[m_roomId=7, m_isRoomPinned=true]");
    EXPECT_EQ(SetRoomArchivedRequest().toString(), "SetRoomArchivedRequest[Null]");
    EXPECT_EQ(SetRoomNotificationsMutedRequest(1, 7, false).toString(),
        "SetRoomNotificationsMutedRequest[m_roomId=7, m_isRoomNotificationsMuted=false]");
}

// The public-room answer requires its room id; the private-room answer takes
// a missing or mistyped one as -1 without a line.
TEST(CreateRoomResponsesTest, RoomIdRequiredOnlyForPublicRooms)
{
    const QByteArray error = ResponseError("full").toByteArray();
    struct Row
    {
        const char* name;
        ArgList args;
        bool publicIsNull;
        qint64 publicRoomId;
        qint64 privateRoomId;
    };
    const QList<Row> rows = {
        { "with room id", argsOf(qint32(2), error, qint64(77)), false, 77, 77 },
        { "without room id", argsOf(qint32(2), error), true, -1, -1 },
        { "room id Int32", argsOf(qint32(2), error, qint32(77)), true, -1, -1 },
    };
    for (const Row& row : rows) {
        const Parsed<CreatePublicRoomResponse> publicRoom = parse<CreatePublicRoomResponse>(row.args);
        EXPECT_EQ(publicRoom.message.isNull(), row.publicIsNull) << row.name;
        EXPECT_EQ(publicRoom.message.createdRoomId(), row.publicRoomId) << row.name;
        EXPECT_EQ(
            publicRoom.lines, row.publicIsNull ? QStringList { wrongArgsLine(row.args) } : QStringList());

        const Parsed<CreatePrivateRoomResponse> privateRoom = parse<CreatePrivateRoomResponse>(row.args);
        EXPECT_FALSE(privateRoom.message.isNull()) << row.name;
        EXPECT_EQ(privateRoom.message.createdRoomId(), row.privateRoomId) << row.name;
        EXPECT_EQ(privateRoom.message.error(), ResponseError("full")) << row.name;
        EXPECT_TRUE(privateRoom.lines.isEmpty()) << row.name;
    }

    // Both refuse a body without its error bytes.
    const ArgList idOnly = argsOf(qint32(2));
    EXPECT_TRUE(parse<CreatePrivateRoomResponse>(idOnly).message.isNull());
    EXPECT_TRUE(parse<CreatePublicRoomResponse>(idOnly).message.isNull());

    // An error answer writes -1 as its room id; a success has NoError.
    EXPECT_EQ(
        CreatePublicRoomResponse(2, ResponseError("full")).toArgs(), argsOf(qint32(2), error, qint64(-1)));
    EXPECT_EQ(
        CreatePrivateRoomResponse(2, ResponseError("full")).toArgs(), argsOf(qint32(2), error, qint64(-1)));
    EXPECT_EQ(CreatePrivateRoomResponse(2, 9).toArgs(), argsOf(qint32(2), QByteArray(), qint64(9)));
    EXPECT_EQ(CreatePublicRoomResponse().createdRoomId(), -1);
    EXPECT_EQ(CreatePublicRoomResponse(2, 9).toString(),
        "CreatePublicRoomResponse[m_requestId=2, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_createdRoomId=9]");
    EXPECT_EQ(CreatePrivateRoomResponse().toString(), "CreatePrivateRoomResponse[Null, m_createdRoomId=-1]");
}

TEST(RoomRequestsTest, MissingOrMistypedItemsAreRefused)
{
    struct Row
    {
        const char* name;
        std::function<bool(const ArgList&)> isNull;
        ArgList args;
    };
    const auto nullOf = []<typename M>() {
        return std::function<bool(const ArgList&)>(
            [](const ArgList& a) { return parse<M>(a).message.isNull(); });
    };
    const QList<Row> rows = {
        { "moderator without flag", nullOf.operator()<SetPublicRoomModeratorRequest>(),
            argsOf(qint32(1), qint64(7), qint64(8)) },
        { "create public room, name Int64", nullOf.operator()<CreatePublicRoomRequest>(),
            argsOf(qint32(1), qint64(7)) },
        { "delete room, request id Int64", nullOf.operator()<DeleteRoomRequest>(),
            argsOf(qint64(1), qint64(7)) },
        { "create private room, no user", nullOf.operator()<CreatePrivateRoomRequest>(), argsOf(qint32(1)) },
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(row.isNull(row.args)) << row.name;
    }
    const SetPublicRoomModeratorRequest moderator
        = parse<SetPublicRoomModeratorRequest>(argsOf(qint32(1), qint64(7), qint64(8), true, qint32(0)))
              .message;
    EXPECT_EQ(moderator.toString(),
        "SetPublicRoomModeratorRequest[requestId()=1, m_roomId=7, m_targetUserId=8, m_isModerator=true]");
}

TEST(RoomsByRoomIdsResponseTest, ThreeItemsWithoutError)
{
    UserToRoomRelationProperties properties;
    properties.setIsArchived(true);
    RoomsByRoomIdsResponse response(6, RoomSet({ room(9), room(4) }),
        UserToRoomRelationSet(
            { UserToRoomRelation(2, 9, properties), UserToRoomRelation(1, 4, properties) }));
    const ArgList args = response.toArgs();
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args.type(1), ArgType::ByteArray);

    const RoomsByRoomIdsResponse read = roundTrip(response);
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.error(), ResponseError());
    EXPECT_EQ(roomIds(read.rooms()), (QList<qint64> { 4, 9 }));
    ASSERT_EQ(read.userToRoomRelations().size(), 2);
    EXPECT_EQ(read.userToRoomRelations().userToRoomRelation(2, 9).properties(), properties);
    EXPECT_EQ(read.toString(), response.toString());

    // Empty lists read as empty sets.
    const RoomsByRoomIdsResponse empty
        = parse<RoomsByRoomIdsResponse>(argsOf(qint32(6), QByteArray(), QByteArray())).message;
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.rooms().isEmpty());
    EXPECT_TRUE(empty.userToRoomRelations().isEmpty());
}

TEST(RoomsByRoomIdsResponseTest, BadListsGiveTheListLineThenWrongArgs)
{
    const QByteArray notAList("\xff", 1);
    struct Row
    {
        const char* name;
        ArgList args;
        QString firstLine;
    };
    const QList<Row> rows = {
        { "rooms no list", argsOf(qint32(6), notAList, QByteArray()),
            quoted("Cannot create ArgList from QByteArray") },
        { "relations no list", argsOf(qint32(6), QByteArray(), notAList), "Cannot create args" },
        { "relations item missing", argsOf(qint32(6), QByteArray()), QString() },
    };
    for (const Row& row : rows) {
        const Parsed<RoomsByRoomIdsResponse> read = parse<RoomsByRoomIdsResponse>(row.args);
        EXPECT_TRUE(read.message.isNull()) << row.name;
        QStringList expected;
        if (!row.firstLine.isEmpty()) {
            expected.append(row.firstLine);
        }
        expected.append(wrongArgsLine(row.args));
        EXPECT_EQ(read.lines, expected) << row.name;
    }
}

TEST(RoomSerializerTest, OneRoomForm)
{
    // The null room is the empty byte array both ways.
    EXPECT_TRUE(RoomSerializer::toByteArray(Room()).isEmpty());
    Room read = room(5);
    EXPECT_TRUE(RoomSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isNull());

    const Room written = room(5, RoomType::Private);
    ASSERT_TRUE(RoomSerializer::fromByteArray(RoomSerializer::toByteArray(written), &read));
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.toString(), written.toString());
    EXPECT_EQ(read.properties(), written.properties());

    // An unknown type is Private after its own line; a seventh item is ignored.
    LogCapture log;
    const ArgList oddType
        = argsOf(qint64(5), qint8(7), QString("r"), QByteArray(), qint64(1), qint64(2), true);
    ASSERT_TRUE(RoomSerializer::fromByteArray(oddType.toByteArray(), &read));
    EXPECT_EQ(read.roomType(), RoomType::Private);
    EXPECT_EQ(log.texts(), QStringList { "Unexpected value: 7" });

    // A short form fails with the reader's text alone and leaves the room.
    log.clear();
    const ArgList shortForm = argsOf(qint64(5), qint8(1), QString("r"), QByteArray(), qint64(1));
    EXPECT_FALSE(RoomSerializer::fromByteArray(shortForm.toByteArray(), &read));
    EXPECT_EQ(read.roomId(), 5);
    EXPECT_EQ(log.texts(), QStringList { quoted("Cannot read qint64 by index 5") });
}

TEST(RoomSerializerTest, RoomListForm)
{
    RoomSet rooms;
    ASSERT_TRUE(RoomSerializer::fromByteArray(
        roomListOf({ RoomSerializer::toByteArray(room(9)), RoomSerializer::toByteArray(room(4)),
            RoomSerializer::toByteArray(room(9)) }),
        &rooms));
    EXPECT_EQ(roomIds(rooms), (QList<qint64> { 4, 9 }));
    EXPECT_EQ(RoomSerializer::toByteArray(rooms),
        roomListOf({ RoomSerializer::toByteArray(room(4)), RoomSerializer::toByteArray(room(9)) }));
    EXPECT_TRUE(RoomSerializer::toByteArray(RoomSet()).isEmpty());

    // An empty item is a null room of id 0.
    ASSERT_TRUE(RoomSerializer::fromByteArray(roomListOf({ QByteArray() }), &rooms));
    EXPECT_EQ(roomIds(rooms), QList<qint64> { 0 });

    // A failure leaves the set as it was.
    LogCapture log;
    const RoomSet before = rooms;
    EXPECT_FALSE(RoomSerializer::fromByteArray(argsOf(QByteArray(), qint64(3)).toByteArray(), &rooms));
    EXPECT_EQ(roomIds(rooms), roomIds(before));
    EXPECT_EQ(log.texts(), QStringList { quoted("Cannot read QByteArray by index 1") });
}
