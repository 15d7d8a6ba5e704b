/*
 * Tests the wire and text forms of the user messages. Requests and responses are built, written
 * with toArgs, read back through parse or roundTrip, and compared item by item. The cases cover id
 * lists that come back sorted and deduplicated, passwords and password hashes kept out of text
 * forms and logs, and optional trailing items. They also cover a status byte that falls back and
 * the log lines that go with each refused body.
 */
#include "CreateUserRequest.h"
#include "CreateUserResponse.h"
#include "SetUserAdminRoleRequest.h"
#include "SetUserNameRequest.h"
#include "SetUserNameResponse.h"
#include "SetUserPasswordRequest.h"
#include "SetUserPasswordResponse.h"
#include "SetUserProfileFieldsRequest.h"
#include "SetUserStatusRequest.h"
#include "UsersByUserIdsRequest.h"
#include "UsersByUserIdsResponse.h"
#include "impl/UserSerializer.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;
using client_server_protocol_impl::UserSerializer;

namespace {

// The tests only check that this text never shows up in what a response writes or prints.
const QString kHash = "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8";

// Builds an active, non-admin user named "user<id>" with nickname "nick<id>", the optional hash,
// and 1 and 2 as its last two values.
User user(qint64 userId, const QString& passwordHash = QString())
{
    UserProperties properties;
    properties.setNickname("nick" + QString::number(userId));
    return User(
        userId, "user" + QString::number(userId), passwordHash, UserStatus::Active, false, properties, 1, 2);
}

// Returns ids in set iteration order, which exposes the sorting a read set applies.
QList<qint64> userIdsOfSet(const UserSet& users)
{
    QList<qint64> ids;
    for (const User& u : users) {
        ids.append(u.userId());
    }
    return ids;
}

} // namespace

TEST(UsersByUserIdsTest, RequestIds)
{
    // The ids 5, 3, 5 read back as 3, 5: sorted, with the duplicate dropped. An empty list is
    // valid, while a ByteArray where the list belongs refuses the message.
    const UsersByUserIdsRequest read
        = parse<UsersByUserIdsRequest>(argsOf(qint32(2), QList<qint64> { 5, 3, 5 })).message;
    EXPECT_EQ(read.userIds(), (QList<qint64> { 3, 5 }));
    EXPECT_EQ(read.toString(), "UsersByUserIdsRequest[requestId()=2, m_userIds={3,5}]");
    EXPECT_EQ(parse<UsersByUserIdsRequest>(argsOf(qint32(2), QList<qint64> {})).message.toString(),
        "UsersByUserIdsRequest[requestId()=2, m_userIds={}]");
    EXPECT_TRUE(parse<UsersByUserIdsRequest>(argsOf(qint32(2), QByteArray())).message.isNull());
}

TEST(UsersByUserIdsTest, ResponseUsers)
{
    const ArgList body
        = argsOf(qint32(2), UserSerializer::toByteArray(QList<User> { user(7), user(3), user(7) }));
    const UsersByUserIdsResponse read = parse<UsersByUserIdsResponse>(body).message;
    EXPECT_EQ(userIdsOfSet(read.users()), (QList<qint64> { 3, 7 }));
    EXPECT_EQ(
        read.toArgs(), argsOf(qint32(2), UserSerializer::toByteArray(QList<User> { user(3), user(7) })));
    EXPECT_EQ(read.toString(),
        "UsersByUserIdsResponse[m_requestId=2, m_error=ResponseError[m_errorCode.name()="
        "NoError, m_errorText=], m_users=UserSet[3, 7]]");
    EXPECT_EQ(read.error(), ResponseError());

    // The user list holds one item that is not an ArgList. The serializer logs its line first, and
    // the message reader then adds the wrong-args line for the whole body.
    const ArgList badUser = argsOf(qint32(2), argsOf(QByteArray("x")).toByteArray());
    const Parsed<UsersByUserIdsResponse> refused = parse<UsersByUserIdsResponse>(badUser);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines,
        (QStringList { quoted("Cannot create ArgList from QByteArray"), wrongArgsLine(badUser) }));
}

// Passwords never reach a text form or a log line: only their lengths do.
TEST(UserPasswordsTest, NeverPrintedOrLogged)
{
    const QString current = "abc";
    const QString next = "hunter2";
    const SetUserPasswordRequest request(4, 8, current, next);
    // Only the lengths 3 and 7 appear, while the round trip still carries the password itself.
    EXPECT_EQ(request.toString(),
        "SetUserPasswordRequest[m_userId=8, m_currentPassword.length()=3, m_newPassword.length()=7]");
    EXPECT_EQ(roundTrip(request).newPassword(), next);

    // The user id as Int32 instead of Int64 refuses the request. The logged body masks both
    // strings as String[***].
    const ArgList wrongUserId = argsOf(qint32(4), qint32(8), current, next);
    const Parsed<SetUserPasswordRequest> refused = parse<SetUserPasswordRequest>(wrongUserId);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(
        refused.lines, QStringList { wrongArgsLine("ArgList[Int32:4, Int32:8, String[***], String[***]]") });

    const CreateUserRequest create(5, "jdoe", next, UserProperties());
    EXPECT_FALSE(create.toString().contains(next));
    EXPECT_TRUE(create.toString().startsWith("CreateUserRequest[m_userName=jdoe, m_password.length()=7, "));
    // An Int32 sits where the password belongs. Every string in the logged body is masked, the
    // user name included.
    const ArgList passwordInt = argsOf(qint32(5), QString("jdoe"), qint32(7), next);
    const Parsed<CreateUserRequest> refusedCreate = parse<CreateUserRequest>(passwordInt);
    EXPECT_TRUE(refusedCreate.message.isNull());
    EXPECT_EQ(refusedCreate.lines,
        QStringList { wrongArgsLine("ArgList[Int32:5, String[***], Int32:7, String[***]]") });
}

TEST(CreateUserRequestTest, PropertiesAreOptional)
{
    UserProperties properties;
    properties.setJobTitle("cook");
    const CreateUserRequest full = roundTrip(CreateUserRequest(5, "jdoe", "pw", properties));
    EXPECT_EQ(full.userProperties(), properties);

    // Compared against the reader's own result for empty bytes, not against default-constructed
    // properties.
    const UserProperties fromEmpty = UserProperties::fromByteArray(QByteArray());
    // Three items, or a fourth item of the wrong type: both parse silently with those properties.
    for (const ArgList& args : { argsOf(qint32(5), QString("jdoe"), QString("pw")),
             argsOf(qint32(5), QString("jdoe"), QString("pw"), qint32(1)) }) {
        const Parsed<CreateUserRequest> read = parse<CreateUserRequest>(args);
        EXPECT_FALSE(read.message.isNull());
        EXPECT_EQ(read.message.password(), "pw");
        EXPECT_EQ(read.message.userProperties(), fromEmpty);
        EXPECT_TRUE(read.lines.isEmpty());
    }
}

// Storage hands the new account over with its password hash; the answer to
// the client must not carry it.
TEST(CreateUserResponseTest, HashIsDropped)
{
    // Built from a user that carries a hash. The response, its user item and its text all lack it.
    const CreateUserResponse response(6, ResponseError(), user(8, kHash));
    EXPECT_TRUE(response.createdUser().passwordHash().isEmpty());
    User written;
    QByteArray userBytes;
    // Item 2 of the body holds the user form.
    ASSERT_TRUE(response.toArgs().get(2, &userBytes));
    ASSERT_TRUE(UserSerializer::fromByteArray(userBytes, &written));
    EXPECT_TRUE(written.passwordHash().isEmpty());
    EXPECT_EQ(written.userId(), 8);
    EXPECT_FALSE(response.toString().contains(kHash));

    // Null user with an error: empty user bytes, read back with the error.
    const CreateUserResponse refusal(6, ResponseError("taken"), User());
    // The body keeps three items: request id, error bytes, and an empty ByteArray for the null
    // user.
    EXPECT_EQ(refusal.toArgs(), argsOf(qint32(6), ResponseError("taken").toByteArray(), QByteArray()));
    const CreateUserResponse read = roundTrip(refusal);
    // A null created user with an error still makes a non-null response.
    EXPECT_FALSE(read.isNull());
    EXPECT_TRUE(read.createdUser().isNull());
    EXPECT_EQ(read.error(), ResponseError("taken"));

    // User bytes of seven items: the serializer's line, then "Wrong args:".
    const ArgList sevenItems
        = argsOf(qint64(8), QString("u"), QString(), qint8(0), false, QByteArray(), qint64(1));
    // Empty error bytes and a user form one item short. The user reader fails on the eighth item,
    // at index 7.
    const ArgList body = argsOf(qint32(6), QByteArray(), sevenItems.toByteArray());
    const Parsed<CreateUserResponse> refused = parse<CreateUserResponse>(body);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, (QStringList { quoted("Cannot read qint64 by index 7"), wrongArgsLine(body) }));
}

// A status byte outside the list is read signed and falls back to
// Suspended, the status that lets the user do nothing; the request stands.
TEST(SetUserStatusRequestTest, UnknownStatusFallsBackToSuspended)
{
    struct Row
    {
        const char* name;
        qint8 byte;
        UserStatus::Value status;
        QStringList lines;
    };
    // Bytes 0 and 2 map to their statuses without a log line. Bytes 7 and 0xff fall back, and 0xff
    // is logged as -1 because the byte is read signed.
    const QList<Row> rows = {
        { "active", 0, UserStatus::Active, {} },
        { "deletion", 2, UserStatus::DeletionInProgress, {} },
        { "7", 7, UserStatus::Suspended, { "Unexpected intValue: 7" } },
        { "0xff", qint8(0xff), UserStatus::Suspended, { "Unexpected intValue: -1" } },
    };
    for (const Row& row : rows) {
        const Parsed<SetUserStatusRequest> read
            = parse<SetUserStatusRequest>(argsOf(qint32(1), qint64(8), row.byte));
        EXPECT_FALSE(read.message.isNull()) << row.name;
        EXPECT_EQ(read.message.userStatus(), row.status) << row.name;
        EXPECT_EQ(read.lines, row.lines) << row.name;
    }
    EXPECT_EQ(SetUserStatusRequest(1, 8, UserStatus::Suspended).toString(),
        "SetUserStatusRequest[m_userId=8, m_userStatus.name()=Suspended]");
    // The status as Int32 refuses the request, and a status response holding only a request id is
    // refused too.
    EXPECT_TRUE(parse<SetUserStatusRequest>(argsOf(qint32(1), qint64(8), qint32(0))).message.isNull());
    EXPECT_TRUE(parse<SetUserStatusResponse>(argsOf(qint32(1))).message.isNull());
}

TEST(UserRequestsTest, ItemsAndTexts)
{
    // Properties bytes that do not parse are what their reader makes of them.
    const QByteArray notProperties("\xff", 1);
    // Captures whatever the properties reader logs about the bad bytes. Those lines are not
    // checked.
    LogCapture log;
    const UserProperties expected = UserProperties::fromByteArray(notProperties);
    const SetUserProfileFieldsRequest profile
        = parse<SetUserProfileFieldsRequest>(argsOf(qint32(1), qint64(8), notProperties)).message;
    // Unparseable properties do not refuse the request, but a missing third item does.
    EXPECT_FALSE(profile.isNull());
    EXPECT_EQ(profile.userProfileFields(), expected);
    EXPECT_TRUE(parse<SetUserProfileFieldsRequest>(argsOf(qint32(1), qint64(8))).message.isNull());

    // An Int8 in place of the bool refuses the admin-role request. The default request writes 0, 0
    // and false.
    EXPECT_TRUE(parse<SetUserAdminRoleRequest>(argsOf(qint32(1), qint64(8), qint8(1))).message.isNull());
    EXPECT_EQ(SetUserAdminRoleRequest().toArgs(), argsOf(qint32(0), qint64(0), false));
    EXPECT_EQ(roundTrip(SetUserAdminRoleRequest(1, 8, true)).toString(),
        "SetUserAdminRoleRequest[m_userId=8, m_isAdmin=true]");

    EXPECT_EQ(roundTrip(SetUserNameRequest(1, 8, "jane")).toString(),
        "SetUserNameRequest[m_userId=8, m_userName=jane]");
    // A ByteArray where the user id belongs makes the response null, and its user id stays 0.
    const Parsed<SetUserNameResponse> noUserId = parse<SetUserNameResponse>(argsOf(qint32(1), QByteArray()));
    EXPECT_TRUE(noUserId.message.isNull());
    EXPECT_EQ(noUserId.message.userId(), 0);
    // An error with text maps to CommonError, and the user id still travels alongside it.
    const SetUserPasswordResponse password = roundTrip(SetUserPasswordResponse(1, ResponseError("weak"), 8));
    EXPECT_EQ(password.userId(), 8);
    EXPECT_EQ(password.toString(),
        "SetUserPasswordResponse[m_requestId=1, m_error=ResponseError[m_errorCode.name()="
        "CommonError, m_errorText=weak], m_userId=8]");
}
