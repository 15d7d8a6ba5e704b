/*
 * Checks the permission messages and the web API access token messages by building them, turning
 * them into argument lists and reading them back with the shared roundTrip and parse helpers. Two
 * local templates build a permission set with exactly one denied key and list the denied keys
 * back, so each key's place on the wire is tested on its own. Other cases feed hand-built argument
 * lists to parse and compare the logged lines and text forms. The token case checks that the
 * token's bytes appear in neither.
 */
#include "BasicGlobalPermissionsRequest.h"
#include "BasicGlobalPermissionsResponse.h"
#include "BasicPrivateRoomPermissionsRequest.h"
#include "BasicPrivateRoomPermissionsResponse.h"
#include "BasicPublicRoomPermissionsRequest.h"
#include "BasicPublicRoomPermissionsResponse.h"
#include "RenewWebApiAccessTokenRequest.h"
#include "RenewWebApiAccessTokenResponse.h"
#include "SetBasicGlobalPermissionsRequest.h"
#include "SetBasicPrivateRoomPermissionsRequest.h"
#include "SetBasicPublicRoomPermissionsRequest.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

namespace {

// Every entry Granted but the one of `deniedKey`.
template <typename Permissions> Permissions grantedBut(int deniedKey)
{
    // Keys run from 1 through MemberCount inclusive, and every one is overwritten. With
    // MemberCount 3 and deniedKey 2 the states become Granted, Denied, Granted. A deniedKey
    // outside that range yields an all-Granted set.
    Permissions permissions;
    for (int key = 1; key <= Permissions::MemberCount; ++key) {
        permissions.setStateOfKey(key, key == deniedKey ? PermissionState::Denied : PermissionState::Granted);
    }
    return permissions;
}

// Collects denied keys in ascending order. A set from grantedBut(2) gives {2}, so comparing with a
// one-element list catches both a lost entry and one moved to another key.
template <typename Permissions> QList<int> deniedKeys(const Permissions& permissions)
{
    QList<int> keys;
    for (int key = 1; key <= Permissions::MemberCount; ++key) {
        if (permissions.stateOfKey(key) == PermissionState::Denied) {
            keys.append(key);
        }
    }
    return keys;
}

} // namespace

// A swapped or dropped key would grant or deny the wrong thing server-wide.
TEST(PermissionMessagesTest, EveryEntrySurvivesItsMessage)
{
    // Each room key is denied in turn, so a message that swapped two entries would move the single
    // Denied elsewhere. The full-set comparison also checks every Granted entry.
    for (int key = 1; key <= RoomPermissions::MemberCount; ++key) {
        const RoomPermissions sent = grantedBut<RoomPermissions>(key);
        const SetBasicPublicRoomPermissionsRequest setPublic
            = roundTrip(SetBasicPublicRoomPermissionsRequest(1, sent));
        EXPECT_EQ(deniedKeys(setPublic.basicPublicRoomPermissions()), QList<int> { key });
        EXPECT_EQ(setPublic.basicPublicRoomPermissions(), sent);
        // The same set goes through a response of a different class, for private rooms. The key is
        // streamed into the failure message so a failure names it.
        const BasicPrivateRoomPermissionsResponse privateRooms
            = roundTrip(BasicPrivateRoomPermissionsResponse(1, sent));
        EXPECT_EQ(privateRooms.basicPrivateRoomPermissions(), sent) << key;
    }
    // Repeats the per-key check for the global set, through both the response and the set request.
    for (int key = 1; key <= GlobalPermissions::MemberCount; ++key) {
        const GlobalPermissions sent = grantedBut<GlobalPermissions>(key);
        const BasicGlobalPermissionsResponse global = roundTrip(BasicGlobalPermissionsResponse(1, sent));
        EXPECT_EQ(deniedKeys(global.basicGlobalPermissions()), QList<int> { key });
        EXPECT_EQ(global.basicGlobalPermissions(), sent);
        // The request is checked only by equality of the whole set, which still fails if any entry
        // moved.
        EXPECT_EQ(roundTrip(SetBasicGlobalPermissionsRequest(1, sent)).basicGlobalPermissions(), sent) << key;
    }
}

TEST(PermissionMessagesTest, PermissionBytes)
{
    // Empty bytes: every entry Inherited.
    const Parsed<SetBasicGlobalPermissionsRequest> empty
        = parse<SetBasicGlobalPermissionsRequest>(argsOf(qint32(3), QByteArray()));
    // Empty permission bytes are accepted: the message is non-null, equals a default
    // GlobalPermissions and logs nothing.
    EXPECT_FALSE(empty.message.isNull());
    EXPECT_EQ(empty.message.basicGlobalPermissions(), GlobalPermissions());
    EXPECT_TRUE(empty.lines.isEmpty());

    // Bytes that are no permission set: the set's line, then "Wrong args:".
    const ArgList notAMap = argsOf(qint32(3), QByteArray("\xff\x01", 2));
    // The whole message becomes null and its permissions read back as a default set, not a partial
    // one.
    const Parsed<SetBasicPrivateRoomPermissionsRequest> refused
        = parse<SetBasicPrivateRoomPermissionsRequest>(notAMap);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.basicPrivateRoomPermissions(), RoomPermissions());
    EXPECT_EQ(refused.lines, (QStringList { "ArgMap::fromByteArray failed", wrongArgsLine(notAMap) }));
    // The response class refuses the same bytes, so requests and responses share this reading
    // rule.
    EXPECT_TRUE(parse<BasicPublicRoomPermissionsResponse>(notAMap).message.isNull());

    // The responses carry no error item and read back NoError.
    const ArgList body = BasicGlobalPermissionsResponse(3, GlobalPermissions::allDenied()).toArgs();
    EXPECT_EQ(body.size(), 2);
    EXPECT_EQ(parse<BasicGlobalPermissionsResponse>(body).message.error(), ResponseError());
    EXPECT_EQ(BasicPublicRoomPermissionsResponse(3, RoomPermissions()).toArgs().size(), 2);
}

TEST(PermissionMessagesTest, ReadRequestsAndTexts)
{
    // A 32-bit request id parses, but the same value as qint64 is refused, so the item's type is
    // checked and not only its value.
    EXPECT_FALSE(parse<BasicPublicRoomPermissionsRequest>(argsOf(qint32(3))).message.isNull());
    const ArgList int64Id = argsOf(qint64(3));
    const Parsed<BasicPublicRoomPermissionsRequest> refused
        = parse<BasicPublicRoomPermissionsRequest>(int64Id);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int64Id) });

    // Request classes print their id through requestId() rather than a field name.
    EXPECT_EQ(BasicPrivateRoomPermissionsRequest(9).toString(),
        "BasicPrivateRoomPermissionsRequest[requestId()=9]");
    // A default-constructed request prints Null in place of all its fields.
    EXPECT_EQ(BasicGlobalPermissionsRequest().toString(), "BasicGlobalPermissionsRequest[Null]");
    const GlobalPermissions global = grantedBut<GlobalPermissions>(3);
    EXPECT_EQ(SetBasicGlobalPermissionsRequest(9, global).toString(),
        "SetBasicGlobalPermissionsRequest[m_basicGlobalPermissions=" + global.toString() + "]");
    // A null response prints Null and then still its permissions field, unlike the null request
    // above.
    EXPECT_EQ(BasicPublicRoomPermissionsResponse().toString(),
        "BasicPublicRoomPermissionsResponse[Null, m_basicPublicRoomPermissions="
            + RoomPermissions().toString() + "]");
}

TEST(WebApiAccessTokenMessagesTest, TokenIsNeverPrintedOrLogged)
{
    // Any 16 bytes serve. The test only needs a value whose hex form can be searched for in the
    // text.
    const QByteArray token = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const RenewWebApiAccessTokenResponse response(5, token);
    // ASSERT because the remaining checks rely on the body being exactly request id then token.
    ASSERT_EQ(response.toArgs(), argsOf(qint32(5), token));
    const RenewWebApiAccessTokenResponse read = roundTrip(response);
    EXPECT_EQ(read.webApiAccessToken(), token);
    EXPECT_EQ(read.error(), ResponseError());
    // The text shows only the token's length. The next check searches it for the token's hex form
    // to prove nothing more leaks.
    EXPECT_EQ(read.toString(),
        "RenewWebApiAccessTokenResponse[m_requestId=5, m_error=ResponseError[m_errorCode."
        "name()=NoError, m_errorText=], m_webApiAccessToken=<16 bytes>]");
    EXPECT_FALSE(read.toString().contains(QString::fromLatin1(token.toHex())));

    // A user that was not found gets an empty token.
    const RenewWebApiAccessTokenResponse empty = roundTrip(RenewWebApiAccessTokenResponse(5, QByteArray()));
    // An empty token still reads as a non-null message, and its text prints nothing after the
    // field name instead of a byte count.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.webApiAccessToken().isEmpty());
    EXPECT_TRUE(empty.toString().endsWith("m_webApiAccessToken=]"));

    // A malformed body shows no byte array content in its line.
    const ArgList tokenThenInt = argsOf(qint64(5), token);
    const Parsed<RenewWebApiAccessTokenResponse> refused
        = parse<RenewWebApiAccessTokenResponse>(tokenThenInt);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine("ArgList[Int64:5, ByteArray(16)[***]]") });
}

TEST(WebApiAccessTokenMessagesTest, RenewRequest)
{
    // The expiry, 1800000000000 ms, exceeds the 32-bit range, so any narrower type on the way
    // would change it.
    const RenewWebApiAccessTokenRequest read = roundTrip(RenewWebApiAccessTokenRequest(5, 8, 1800000000000));
    EXPECT_EQ(read.targetUserId(), 8);
    EXPECT_EQ(read.expireUtcInMillis(), 1800000000000);
    EXPECT_EQ(read.toString(),
        "RenewWebApiAccessTokenRequest[requestId()=5, m_targetUserId=8, m_expireUtcInMillis=1800000000000]");
    // A body without the expiry item is refused.
    EXPECT_TRUE(parse<RenewWebApiAccessTokenRequest>(argsOf(qint32(5), qint64(8))).message.isNull());
}
