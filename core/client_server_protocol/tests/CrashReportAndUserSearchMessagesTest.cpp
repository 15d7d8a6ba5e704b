/*
 * Checks that the crash report, user search and user picture messages write, parse and print as
 * expected. Each test builds argument lists with argsOf and reads them with parse, which yields
 * the message together with the lines reported while reading. For a refused body the test compares
 * those lines with wrongArgsLine of the body, and roundTrip writes a message and reads it back.
 * The table tests pair each body with whether the result must be null and the field value it
 * should carry. A refused body gives a null message and one wrong-args line, except the user
 * search, where the user reader adds a line of its own first.
 */
#include "DeleteServerCrashReportsRequest.h"
#include "SearchUserRequest.h"
#include "SearchUserResponse.h"
#include "ServerCrashReportsRequest.h"
#include "ServerCrashReportsResponse.h"
#include "SetUserPictureRequest.h"
#include "impl/UserSerializer.h"

#include "MessageChecks.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;
using client_server_protocol_impl::UserSerializer;

namespace {

// Text form of a default ResponseError, used to build the expected text of each response that
// carries no error.
const QString kNoErrorReport = "ResponseError[m_errorCode.name()=NoError, m_errorText=]";

} // namespace

TEST(ServerCrashReportsTest, Request)
{
    // One case: name labels failures, isNull is the expected null state and limit is the expected
    // value of limit().
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        qint32 limit;
    };
    // The second item must be an Int32. A negative value is kept as it stands, and a third item is
    // ignored. A missing limit, or an Int64 in its place, refuses the body.
    const QList<Row> rows = {
        { "limit", argsOf(qint32(5), qint32(10)), false, 10 },
        { "negative limit, extra item", argsOf(qint32(5), qint32(-3), QString("x")), false, -3 },
        { "no limit", argsOf(qint32(5)), true, 0 },
        { "Int64 limit", argsOf(qint32(5), qint64(10)), true, 0 },
    };
    for (const Row& row : rows) {
        const Parsed<ServerCrashReportsRequest> read = parse<ServerCrashReportsRequest>(row.args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        // A null message still answers limit() with 0, so the limit is compared in every row,
        // refused rows included.
        EXPECT_EQ(read.message.limit(), row.limit) << row.name;
        // Accepted bodies must report no lines at all, and refused ones exactly the one wrong-args
        // line.
        EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
    }
    EXPECT_EQ(ServerCrashReportsRequest(5, 10).toArgs(), argsOf(qint32(5), qint32(10)));
    EXPECT_EQ(
        ServerCrashReportsRequest(5, 10).toString(), "ServerCrashReportsRequest[requestId()=5, m_limit=10]");
    // The null text form names no fields.
    EXPECT_EQ(ServerCrashReportsRequest().toString(), "ServerCrashReportsRequest[Null]");

    // Only the request id is read, so later items of any type leave the delete request non-null.
    EXPECT_FALSE(
        parse<DeleteServerCrashReportsRequest>(argsOf(qint32(5), qint64(1), QString())).message.isNull());
    EXPECT_EQ(
        DeleteServerCrashReportsRequest(5).toString(), "DeleteServerCrashReportsRequest[requestId()=5]");
}

// The reports are long texts of the server's internals: the text form gives
// their number only.
TEST(ServerCrashReportsTest, Response)
{
    const QStringList reports = { "File: /var/crash-1.log\r\n\r\nThread: MainThread\r\nsegfault at 0x0",
        "File: /var/crash-2.log\r\n\r\n" };
    const ServerCrashReportsResponse response(5, reports);
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), reports));
    const ServerCrashReportsResponse read = roundTrip(response);
    EXPECT_EQ(read.crashReports(), reports);
    // No error travels as an empty error item and reads back equal to a default ResponseError.
    EXPECT_EQ(read.error(), ResponseError());
    // The error is printed twice, once as the field and once through error(). The reports are
    // printed only as a count, here 2.
    EXPECT_EQ(read.toString(),
        "ServerCrashReportsResponse[m_requestId=5, m_error=" + kNoErrorReport + ", error()=" + kNoErrorReport
            + ", m_crashReports.size()=2]");

    // An empty report list survives the round trip and still gives a non-null response.
    EXPECT_TRUE(roundTrip(ServerCrashReportsResponse(5, {})).crashReports().isEmpty());
    EXPECT_FALSE(roundTrip(ServerCrashReportsResponse(5, {})).isNull());
    // A QByteArray where the string list belongs refuses the response.
    const ArgList errorBytes = argsOf(qint32(5), QByteArray());
    const Parsed<ServerCrashReportsResponse> refused = parse<ServerCrashReportsResponse>(errorBytes);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(errorBytes) });
    // Even the null text form goes on to print further fields after "Null, ".
    EXPECT_TRUE(ServerCrashReportsResponse().toString().startsWith("ServerCrashReportsResponse[Null, "));

    // Long reports are compressed where the connection allows it.
    const ServerCrashReportsResponse longReports(5, { QString(400, 'r') });
    // The flag of toByteArray chooses whether compression may be used. A run of 400 equal
    // characters makes the compressed bytes strictly shorter.
    EXPECT_LT(longReports.toByteArray(true).size(), longReports.toByteArray(false).size());
}

TEST(SearchUserTest, Request)
{
    // The search phrase must survive the round trip. The text form shows only the phrase, with no
    // request id.
    const SearchUserRequest request = roundTrip(SearchUserRequest(5, "ann"));
    EXPECT_EQ(request.searchPhrase(), "ann");
    EXPECT_EQ(request.toString(), "SearchUserRequest[m_searchPhrase=ann]");
    // An empty phrase is still a valid request.
    EXPECT_FALSE(parse<SearchUserRequest>(argsOf(qint32(5), QString())).message.isNull());
    // An Int64 in place of the phrase string refuses the request.
    const ArgList int64Phrase = argsOf(qint32(5), qint64(1));
    const Parsed<SearchUserRequest> refused = parse<SearchUserRequest>(int64Phrase);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int64Phrase) });
}

TEST(SearchUserTest, Response)
{
    // The users come back in the order written, without password hashes.
    const QList<User> users = { sampleUser(9), sampleUser(3) };
    const SearchUserResponse response(5, users);
    // The whole user list travels as one ByteArray item written by UserSerializer, after the
    // request id.
    EXPECT_EQ(response.toArgs(), argsOf(qint32(5), UserSerializer::toByteArray(users)));
    const SearchUserResponse read = roundTrip(response);
    ASSERT_EQ(read.foundUsers().size(), 2);
    EXPECT_EQ(read.foundUsers()[0].userId(), 9);
    EXPECT_EQ(read.foundUsers()[1].userId(), 3);
    EXPECT_TRUE(read.foundUsers()[0].passwordHash().isEmpty());
    // The name that sampleUser(3) carries, as read back.
    EXPECT_EQ(read.foundUsers()[1].userName(), "ann3");
    EXPECT_EQ(read.toString(),
        "SearchUserResponse[m_requestId=5, m_error=" + kNoErrorReport + ", m_foundUsers.size()=2]");

    // None found: an empty ByteArray, which reads as no users.
    EXPECT_EQ(SearchUserResponse(5, {}).toArgs(), argsOf(qint32(5), QByteArray()));
    // Items after the user bytes are ignored.
    const Parsed<SearchUserResponse> none
        = parse<SearchUserResponse>(argsOf(qint32(5), QByteArray(), QString("extra")));
    EXPECT_FALSE(none.message.isNull());
    EXPECT_TRUE(none.message.foundUsers().isEmpty());

    // A user that does not read refuses the list.
    const ArgList badUser = argsOf(qint32(5), argsOf(QByteArray("\xff", 1)).toByteArray());
    const Parsed<SearchUserResponse> refused = parse<SearchUserResponse>(badUser);
    EXPECT_TRUE(refused.message.isNull());
    // Two lines are reported: first the user reader's own line, then the response's wrong-args
    // line, which is the only one compared.
    EXPECT_EQ(refused.lines.size(), 2);
    EXPECT_EQ(refused.lines.value(1), wrongArgsLine(badUser));
}

TEST(SetUserPictureTest, Request)
{
    // 5 * 1024 * 1024 = 5242880 bytes, the size the text form prints.
    const QByteArray image(5 * 1024 * 1024, '\x89');
    const SetUserPictureRequest request(5, 42, image, UserPictureProperties());
    // Default picture properties are written as an empty QByteArray after the picture.
    EXPECT_EQ(request.toArgs(), argsOf(qint32(5), qint64(42), image, QByteArray()));
    const SetUserPictureRequest read = roundTrip(request);
    EXPECT_EQ(read.userPictureData(), image);
    EXPECT_EQ(read.userId(), 42);
    EXPECT_EQ(read.toString(),
        "SetUserPictureRequest[m_userId=42, m_userPictureData.size()=5242880, "
        "m_userPictureProperties=UserPictureProperties[]]");
    // Pictures are sent as they are, however large.
    EXPECT_EQ(request.toByteArray(true), request.toByteArray(false));

    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
    };
    // An empty picture is accepted. The properties bytes are not parsed, so bytes that would not
    // read are still accepted. The fourth item must be present, and the picture must be a
    // QByteArray.
    const QList<Row> rows = {
        { "empty picture", argsOf(qint32(5), qint64(42), QByteArray(), QByteArray()), false },
        { "properties are not read", argsOf(qint32(5), qint64(42), QByteArray("i"), QByteArray("\xff", 1)),
            false },
        { "the properties item is required", argsOf(qint32(5), qint64(42), QByteArray("i")), true },
        { "a String picture", argsOf(qint32(5), qint64(42), QString("i"), QByteArray()), true },
    };
    for (const Row& row : rows) {
        const Parsed<SetUserPictureRequest> parsed = parse<SetUserPictureRequest>(row.args);
        EXPECT_EQ(parsed.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(parsed.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
        if (!row.isNull) {
            // Whatever properties bytes came in, the message writes an empty QByteArray as its
            // last item.
            EXPECT_TRUE(parsed.message.toArgs().toByteArray().endsWith(argsOf(QByteArray()).toByteArray()));
        }
    }
    EXPECT_EQ(SetUserPictureRequest().toString(), "SetUserPictureRequest[Null]");
}
