/*
 * Checks the server health, ping score, ping time and intercom summary messages, and the requests
 * that carry little more than a request id. The helper health() gives one fixed set of fifteen
 * health figures, used both as input and as the expected value. The helper scoreRecord packs one
 * ping score record the way the response reads it from its single bytes item. The tests cover
 * trailing items that are optional, the order in which repeated user ids are read and written, and
 * which malformed bodies are refused rather than tolerated. A refused body gives a null message
 * and the wrong-args line of the list that failed.
 */
#include "PingScoresRequest.h"
#include "PingScoresResponse.h"
#include "PingTimesRequest.h"
#include "PingTimesResponse.h"
#include "ServerHealthRequest.h"
#include "ServerHealthResponse.h"
#include "UserIntercomSummariesRequest.h"
#include "UserIntercomSummariesResponse.h"
#include "impl/ServerHealthSerializer.h"
#include "prime/ByteArrayUtil.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;
using client_server_protocol_impl::ServerHealthSerializer;

namespace {

// Twelve whole numbers and three fractional figures. Each call returns the same values, so two
// results compare equal.
HalvetServerHealth health()
{
    return HalvetServerHealth(1, 2, 3, 4, 5, 6, 7, 8, 12.5, 0.25, 99.75, 9, 10, 11, 12);
}

// One record is the user id followed by latency and jitter. The signed values are cast to quint16,
// so for example -1 would be written as 65535.
QByteArray scoreRecord(qint64 userId, qint16 latency, qint16 jitter)
{
    QByteArray bytes;
    ByteArrayUtil::appendInt64(bytes, userId);
    ByteArrayUtil::appendUInt16(bytes, quint16(latency));
    ByteArrayUtil::appendUInt16(bytes, quint16(jitter));
    return bytes;
}

} // namespace

// Older servers end after the protocol range: the last three items are read
// only from a body of more than seven items, and must then all be right.
TEST(ServerHealthResponseTest, LoadItemsOnlyFromMoreThanSevenItems)
{
    // Serialized once and reused as the health item of every row.
    const QByteArray h = ServerHealthSerializer::toByteArray(health());
    const QString v = "1.2";
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        qint64 uptime;
        qint32 sessions;
    };
    // Five to seven items read with uptime and sessions left at 0, so a partial tail is ignored
    // rather than refused. Eight items set uptime 99 and sessions 4. In an eight-item body an
    // Int32 uptime refuses the whole response. Both protocol versions must be Int16, and four
    // items are too few.
    const QList<Row> rows = {
        { "five items", argsOf(qint32(1), h, v, qint16(21), qint16(22)), false, 0, 0 },
        { "six items", argsOf(qint32(1), h, v, qint16(21), qint16(22), qint64(99)), false, 0, 0 },
        { "seven items", argsOf(qint32(1), h, v, qint16(21), qint16(22), qint64(99), qint32(3)), false, 0,
            0 },
        { "eight items", argsOf(qint32(1), h, v, qint16(21), qint16(22), qint64(99), qint32(3), qint32(4)),
            false, 99, 4 },
        { "eight items, uptime Int32",
            argsOf(qint32(1), h, v, qint16(21), qint16(22), qint32(99), qint32(3), qint32(4)), true, 0, 0 },
        { "min version Int32", argsOf(qint32(1), h, v, qint32(21), qint16(22)), true, 0, 0 },
        { "max version Int32", argsOf(qint32(1), h, v, qint16(21), qint32(22)), true, 0, 0 },
        { "four items", argsOf(qint32(1), h, v, qint16(21)), true, 0, 0 },
    };
    for (const Row& row : rows) {
        const Parsed<ServerHealthResponse> read = parse<ServerHealthResponse>(row.args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(read.message.halvetServerUptimeInMillis(), row.uptime) << row.name;
        EXPECT_EQ(read.message.numberOfUserSessions(), row.sessions) << row.name;
        EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
        if (!row.isNull) {
            // Accepted rows keep every health figure and the maximum protocol version 22, whatever
            // tail they had.
            EXPECT_EQ(read.message.halvetServerHealth(), health()) << row.name;
            EXPECT_EQ(read.message.halvetServerMaxProtocolVersion(), 22) << row.name;
            EXPECT_EQ(read.message.error(), ResponseError()) << row.name;
        }
    }

    // Always written in full.
    const ServerHealthResponse response(1, health(), v, 21, 21, 5000, 3, 2);
    EXPECT_EQ(response.toArgs().size(), 8);
    // The text form prints every field, so equal texts show the round trip kept them all.
    EXPECT_EQ(roundTrip(response).toString(), response.toString());
    EXPECT_TRUE(
        response.toString().startsWith("ServerHealthResponse[m_requestId=1, "
                                       "m_error=ResponseError[m_errorCode.name()=NoError, m_errorText=], "
                                       "m_halvetServerHealth=HalvetServerHealth[m_serverUptimeInMillis=1, "));
    EXPECT_TRUE(response.toString().endsWith(
        "m_halvetServerVersion=1.2, m_halvetServerMinProtocolVersion=21, "
        "m_halvetServerMaxProtocolVersion=21, "
        "m_halvetServerUptimeInMillis=5000, m_numberOfTcpConnections=3, m_numberOfUserSessions=2]"));
}

TEST(ServerHealthSerializerTest, FifteenFigures)
{
    // Read back non-null with the same figures, also from the null sample.
    const HalvetServerHealth zeros(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const QList<std::pair<HalvetServerHealth, HalvetServerHealth>> writtenAndRead
        = { { health(), health() }, { HalvetServerHealth(), zeros } };
    for (const auto& [written, expected] : writtenAndRead) {
        HalvetServerHealth read;
        ASSERT_TRUE(
            ServerHealthSerializer::fromByteArray(ServerHealthSerializer::toByteArray(written), &read));
        EXPECT_EQ(read, expected);
    }

    // A figure of the wrong type: the serializer's line, then the response's.
    ArgList figures;
    // Nine Int64 items, which the health serializer refuses as figures.
    for (int i = 0; i < 8; ++i) {
        figures.append(qint64(i));
    }
    figures.append(qint64(8));
    const ArgList body = argsOf(qint32(1), figures.toByteArray(), QString("v"), qint16(1), qint16(2));
    const Parsed<ServerHealthResponse> read = parse<ServerHealthResponse>(body);
    EXPECT_TRUE(read.message.isNull());
    EXPECT_EQ(read.lines,
        (QStringList { wrongArgsLine(figures), "Cannot create ChatServerHealth from QByteArray" }));

    // The capture collects log texts while the object is alive.
    LogCapture log;
    HalvetServerHealth unchanged = health();
    // A failed read returns false, leaves the target untouched and logs "Cannot create args".
    EXPECT_FALSE(ServerHealthSerializer::fromByteArray(QByteArray("\xff", 1), &unchanged));
    EXPECT_EQ(unchanged, health());
    EXPECT_EQ(log.texts(), QStringList { "Cannot create args" });
}

// Entries of one user: a new one goes before those already held (the order
// of Qt's multimap, which std::multimap would reverse), so reading gives the
// reverse of the body's order and writing keeps the held order.
TEST(PingScoresResponseTest, PackedRecordsAndTheirOrder)
{
    // Records a and b share user 7, and c belongs to user 3.
    const QByteArray a = scoreRecord(7, 10, 1);
    const QByteArray b = scoreRecord(7, 20, 2);
    const QByteArray c = scoreRecord(3, 30, 3);
    const PingScoresResponse read = parse<PingScoresResponse>(argsOf(qint32(1), a + b + c)).message;
    ASSERT_FALSE(read.isNull());
    // b was read after a, so b comes first for user 7.
    EXPECT_EQ(read.pingScores().values(7), (QList<PingScore> { PingScore(20, 2), PingScore(10, 1) }));
    // Users are written in ascending order, 3 before 7, and user 7's entries in held order, b then
    // a, giving c + b + a.
    EXPECT_EQ(read.toArgs(), argsOf(qint32(1), c + b + a));
    EXPECT_EQ(read.toString(),
        "PingScoresResponse[m_requestId=1, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], 3=PingScore[m_latencyInMillis=30, m_jitterInMillis=3], "
        "7=PingScore[m_latencyInMillis=20, m_jitterInMillis=2], "
        "7=PingScore[m_latencyInMillis=10, m_jitterInMillis=1]]");

    // Trailing bytes short of a record are dropped; no bytes, no entries.
    const PingScoresResponse trailing = parse<PingScoresResponse>(argsOf(qint32(1), a + c + "x")).message;
    // The one extra byte is short of a record and is dropped without a line, leaving two entries.
    EXPECT_EQ(trailing.pingScores().size(), 2);
    EXPECT_TRUE(parse<PingScoresResponse>(argsOf(qint32(1), QByteArray())).message.pingScores().isEmpty());
    // Without the bytes item the response is refused.
    EXPECT_TRUE(parse<PingScoresResponse>(argsOf(qint32(1))).message.isNull());
}

TEST(PingTimesResponseTest, PairsAndTheirOrder)
{
    // After the request id, the body is pairs of a user id and a list of times. User 7 appears
    // twice, and user 4 has an empty list.
    const ArgList body = argsOf(qint32(2), qint64(7), QList<qint16> { 1, 2 }, qint64(7), QList<qint16> { 3 },
        qint64(4), QList<qint16> {});
    const PingTimesResponse read = parse<PingTimesResponse>(body).message;
    ASSERT_FALSE(read.isNull());
    // The later pair for user 7 comes first.
    EXPECT_EQ(read.pingTimes().pingTimes(7), (QList<QList<qint16>> { { 3 }, { 1, 2 } }));
    // Written by ascending user id, so user 4 leads, then user 7's entries in held order.
    EXPECT_EQ(read.toArgs(),
        argsOf(qint32(2), qint64(4), QList<qint16> {}, qint64(7), QList<qint16> { 3 }, qint64(7),
            QList<qint16> { 1, 2 }));
    EXPECT_EQ(read.toString(),
        "PingTimesResponse[m_requestId=2, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], m_pingTimes=PingTimes[4={}, 7={3}, 7={1,2}]]");

    // No entries; entry items of other types read as user 0 and no times.
    EXPECT_TRUE(parse<PingTimesResponse>(argsOf(qint32(2))).message.pingTimes().isEmpty());
    // The string takes the user id slot and the Int64 the list slot, giving one entry for user 0
    // with no times.
    const PingTimesResponse odd
        = parse<PingTimesResponse>(argsOf(qint32(2), QString("x"), qint64(5))).message;
    EXPECT_FALSE(odd.isNull());
    EXPECT_EQ(odd.pingTimes().pingTimes(0), QList<QList<qint16>> { {} });
    // The request id must be an Int32, even when no entries follow.
    EXPECT_TRUE(parse<PingTimesResponse>(argsOf(qint64(2))).message.isNull());

    EXPECT_EQ(roundTrip(PingTimesRequest(3, 16)).toString(),
        "PingTimesRequest[requestId()=3, m_maxPingTimesCount=16]");
    // The maximum count item is required.
    EXPECT_TRUE(parse<PingTimesRequest>(argsOf(qint32(3))).message.isNull());
}

TEST(UserIntercomSummariesResponseTest, FiveItemsPerSummary)
{
    const QList<qint64> l = { 7, 3, 7 };
    // After the request id, each summary is five items: a user id and four id lists. This body
    // holds one summary, for user 5.
    const ArgList body = argsOf(qint32(1), qint64(5), l, QList<qint64> {}, l, QList<qint64> { 1 });
    const UserIntercomSummariesResponse read = parse<UserIntercomSummariesResponse>(body).message;
    ASSERT_EQ(read.userIntercomSummaries().size(), 1);
    const UserIntercomSummary& summary = read.userIntercomSummaries().first();
    EXPECT_FALSE(summary.isNull());
    // The lists are sorted and cleared of repeats: {7, 3, 7} becomes {3, 7}.
    EXPECT_EQ(summary.roomIdsToReceiveAudioFrom().toList(), (QList<qint64> { 3, 7 }));
    // The fifth item of the summary, {1}.
    EXPECT_EQ(summary.roomIdsToStreamCameraTo().toList(), QList<qint64> { 1 });
    EXPECT_EQ(read.toString(),
        "UserIntercomSummariesResponse[m_requestId=1, m_error=ResponseError[m_errorCode."
        "name()=NoError, m_errorText=], m_userIntercomSummaries={"
            + summary.toString() + "}]");

    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
    };
    // A request id alone gives no summaries and is accepted. A second summary with four of its
    // five items refuses the whole response, and an Int64 request id is refused.
    const QList<Row> rows = {
        { "request id alone", argsOf(qint32(1)), false },
        { "last summary short", argsOf(qint32(1), qint64(5), l, l, l, l, qint64(6), l, l, l), true },
        { "request id Int64", argsOf(qint64(1)), true },
    };
    for (const Row& row : rows) {
        const Parsed<UserIntercomSummariesResponse> parsed = parse<UserIntercomSummariesResponse>(row.args);
        EXPECT_EQ(parsed.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(parsed.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
    }
}

TEST(HealthPingIntercomRequestsTest, RequestIdOnly)
{
    // Request id 0 still gives a non-null request.
    EXPECT_EQ(roundTrip(ServerHealthRequest(0)).toString(), "ServerHealthRequest[requestId()=0]");
    EXPECT_EQ(UserIntercomSummariesRequest().toString(), "UserIntercomSummariesRequest[Null]");
    EXPECT_EQ(PingScoresRequest(4).toArgs(), argsOf(qint32(4)));
    // Items after the request id are ignored.
    EXPECT_FALSE(
        parse<PingScoresRequest>(argsOf(qint32(4), QString("later items ignored"))).message.isNull());
    // An empty body has no request id and is refused.
    EXPECT_TRUE(parse<ServerHealthRequest>(ArgList()).message.isNull());
}
