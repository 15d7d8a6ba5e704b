/*
 * Checks the connection-setup messages: handshake, TCP and UDP ping, connection init, the UDP key
 * event and the crash request. Each test builds bodies with argsOf, parses them and compares the
 * message, its written-back args and the lines logged while parsing. The handshake tests show how
 * the optional host, port and type list are filled in, how the type list is sorted and
 * deduplicated so the compression mark can be looked up, and how the factory path agrees with
 * direct parsing. Other tests cover responses that drop an error on the wire, the status byte
 * mapping, and credentials kept out of text forms.
 */
#include "HandshakeRequest.h"
#include "HandshakeResponse.h"
#include "InitConnectionRequest.h"
#include "InitConnectionResponse.h"
#include "NetworkMessage.h"
#include "SimulateServerCrashRequest.h"
#include "TcpPingRequest.h"
#include "TcpPingResponse.h"
#include "UdpCryptKeyChangedEvent.h"
#include "UdpPingRequest.h"

#include "LogCapture.h"
#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;

namespace {

// The type id whose presence in a client's type list turns on compression; it is the largest id in
// these lists and prints as 32512 in text forms.
constexpr qint16 kCompressionMark = NetworkMessageType::NetworkMessageWithCompressedArgsDataMark;

// Takes ownership of the factory's raw pointer so each test frees the message; callers check for
// null before use.
std::unique_ptr<NetworkMessage> createSetupMessage(const QByteArray& bytes)
{
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(bytes));
}

} // namespace

// The optional items of a handshake: host and port together, then the type
// list. Whatever arrives, the list comes out sorted without repeats, so the
// compression mark is found by a binary search even when a client lists it
// out of order.
TEST(HandshakeRequestTest, OptionalItemsAndTypeList)
{
    struct Row
    {
        const char* name;
        ArgList args;
        HostPort hostPort;
        QList<qint16> typeIds;
        bool compresses;
    };
    // Request id 1 and version 21 come first in every row. The unsorted row {mark, 5, 1, 5} must
    // come out as {1, 5, mark}: the duplicate 5 is removed and the mark sorts last. The trailing
    // bool in the last row is ignored.
    const QList<Row> rows = {
        { "id and version only", argsOf(qint32(1), qint32(21)), HostPort("", 0), {}, false },
        { "host and port, no list", argsOf(qint32(1), qint32(21), QString("h"), quint16(5)), HostPort("h", 5),
            {}, false },
        { "unsorted list with the mark",
            argsOf(
                qint32(1), qint32(21), QString("h"), quint16(5), QList<qint16> { kCompressionMark, 5, 1, 5 }),
            HostPort("h", 5), { 1, 5, kCompressionMark }, true },
        { "list without the mark",
            argsOf(qint32(1), qint32(21), QString(), quint16(0), QList<qint16> { 9, 2 }), HostPort("", 0),
            { 2, 9 }, false },
        { "extra items ignored",
            argsOf(qint32(1), qint32(21), QString(), quint16(0), QList<qint16> { kCompressionMark }, true),
            HostPort("", 0), { kCompressionMark }, true },
    };
    for (const Row& row : rows) {
        const Parsed<HandshakeRequest> read = parse<HandshakeRequest>(row.args);
        EXPECT_FALSE(read.message.isNull()) << row.name;
        EXPECT_TRUE(read.lines.isEmpty()) << row.name;
        // After a successful parse the host-port is never null, even when both items are absent:
        // it falls back to HostPort("", 0), while a default-constructed request holds a null one.
        EXPECT_FALSE(read.message.halvetServerHostPort().isNull()) << row.name;
        EXPECT_EQ(read.message.halvetServerHostPort(), row.hostPort) << row.name;
        EXPECT_EQ(read.message.networkMessageTypesSupportedByClient(), row.typeIds) << row.name;
        EXPECT_EQ(read.message.isCompressionSupportedByClient(), row.compresses) << row.name;
        // Written back, every position is there.
        EXPECT_EQ(read.message.toArgs(),
            argsOf(qint32(1), qint32(21), row.hostPort.host(), row.hostPort.port(), row.typeIds))
            << row.name;
    }

    // Row 2 is the unsorted list holding the mark, so its text form shows the sorted list.
    const HandshakeRequest read = parse<HandshakeRequest>(rows.at(2).args).message;
    EXPECT_EQ(read.toString(),
        "HandshakeRequest[requestId()=1, m_clientProtocolVersion=21, "
        "m_halvetServerHostPort=HostPort[m_host=h, "
        "m_port=5], m_networkMessageTypesSupportedByClient={1,5,32512}]");
    EXPECT_EQ(HandshakeRequest().toString(), "HandshakeRequest[Null]");
    EXPECT_TRUE(HandshakeRequest().halvetServerHostPort().isNull());
}

// The handshake logs the reader's text alone, without "Wrong args:".
TEST(HandshakeRequestTest, MalformedBodiesLogTheReaderError)
{
    struct Row
    {
        const char* name;
        ArgList args;
        QString line;
    };
    // Indexes count items from 0: index 3 is the port after the host, index 4 the type list, index
    // 1 the version, and index 0 the request id, refused here because it arrives as an Int64.
    const QList<Row> rows = {
        { "host without port", argsOf(qint32(1), qint32(21), QString("h")),
            "Cannot read quint16 by index 3" },
        { "Int16 instead of a list", argsOf(qint32(1), qint32(21), QString("h"), quint16(5), qint16(7)),
            "Cannot read QList<qint16> by index 4" },
        { "version missing", argsOf(qint32(1)), "Cannot read qint32 by index 1" },
        { "Int64 request id", argsOf(qint64(1), qint32(21)), "Cannot read qint32 by index 0" },
    };
    for (const Row& row : rows) {
        const Parsed<HandshakeRequest> read = parse<HandshakeRequest>(row.args);
        EXPECT_TRUE(read.message.isNull()) << row.name;
        // The one logged line is the reader's text passed through quoted, with no Wrong args
        // prefix.
        EXPECT_EQ(read.lines, QStringList { quoted(row.line) }) << row.name;
    }
}

// The factory reads the type list the same way: an unsorted list holding the
// mark still switches compression on.
TEST(HandshakeRequestTest, FactoryReadsUnsortedTypeListWithTheMark)
{
    // The list repeats 300 and places the mark out of order, to show that the factory sorts and
    // deduplicates just as direct parsing does.
    const HandshakeRequest sent(4, 21, HostPort("10.0.0.1", 7000), { 300, kCompressionMark, 7, 300 });
    // This goes through the full byte form and the factory, not the body parser used elsewhere.
    const std::unique_ptr<NetworkMessage> read = createSetupMessage(sent.toByteArray(false));
    ASSERT_NE(read, nullptr);
    // The cast relies on the factory building a HandshakeRequest for this type id; the ASSERT
    // above guards the dereference.
    const auto& handshake = static_cast<const HandshakeRequest&>(*read);
    EXPECT_TRUE(handshake.isCompressionSupportedByClient());
    // 7 and 300 both sort before the mark, so the mark ends the list.
    EXPECT_EQ(handshake.networkMessageTypesSupportedByClient(), (QList<qint16> { 7, 300, kCompressionMark }));
}

TEST(HandshakeResponseTest, OptionalItemsAndRedirect)
{
    // An empty error item stands for no error.
    const QByteArray noError;
    struct Row
    {
        const char* name;
        ArgList args;
        HostPort redirect;
        QByteArray serverId;
        QList<qint16> typeIds;
    };
    // Six items are the minimum: request id, error, minimum and maximum version, redirect host and
    // port. The server id and the type list may follow. A host of blanks or port 0 gives a null
    // redirect rather than a HostPort with those values.
    const QList<Row> rows = {
        { "six items", argsOf(qint32(2), noError, qint16(21), qint16(21), QString("r"), quint16(9)),
            HostPort("r", 9), {}, {} },
        { "seven items",
            argsOf(qint32(2), noError, qint16(21), qint16(21), QString("r"), quint16(9), QByteArray("id")),
            HostPort("r", 9), "id", {} },
        { "eight items, list sorted",
            argsOf(qint32(2), noError, qint16(21), qint16(21), QString("r"), quint16(9), QByteArray("id"),
                QList<qint16> { 5, 1, 5 }),
            HostPort("r", 9), "id", { 1, 5 } },
        { "blank redirect host",
            argsOf(qint32(2), noError, qint16(21), qint16(21), QString("  "), quint16(9)), HostPort(), {},
            {} },
        { "redirect port 0", argsOf(qint32(2), noError, qint16(21), qint16(21), QString("r"), quint16(0)),
            HostPort(), {}, {} },
    };
    for (const Row& row : rows) {
        const Parsed<HandshakeResponse> read = parse<HandshakeResponse>(row.args);
        ASSERT_FALSE(read.message.isNull()) << row.name;
        EXPECT_TRUE(read.lines.isEmpty()) << row.name;
        EXPECT_EQ(read.message.redirectHostPort(), row.redirect) << row.name;
        EXPECT_EQ(read.message.halvetServerId(), row.serverId) << row.name;
        EXPECT_EQ(read.message.networkMessageTypesSupportedByServer(), row.typeIds) << row.name;
        // Written back the response always has eight items, whatever number arrived.
        EXPECT_EQ(read.message.toArgs().size(), 8) << row.name;
    }

    // Without the port the response is refused with a wrongArgsLine, unlike the request, which
    // logs the reader's text alone.
    const ArgList noPort = argsOf(qint32(2), noError, qint16(21), qint16(21), QString("r"));
    const Parsed<HandshakeResponse> refused = parse<HandshakeResponse>(noPort);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(noPort) });
    // Even a null response prints every member with its default value instead of only [Null].
    EXPECT_EQ(refused.message.toString(),
        "HandshakeResponse[Null, m_minProtocolVersionSupportedByServer=0, "
        "m_maxProtocolVersionSupportedByServer=0, "
        "m_redirectHostPort=HostPort[Null], QString(m_halvetServerId.toHex())=, "
        "m_networkMessageTypesSupportedByServer={}]");
}

// A refused version still carries every member, and the error travels.
TEST(HandshakeResponseTest, ErrorTravelsWithTheMembers)
{
    // The sent response carries an error together with every type id, so the round trip shows that
    // both survive.
    const HandshakeResponse sent(3, ResponseError("Unsupported protocol version"), 21, 21, HostPort(),
        QByteArray::fromHex("c0ffee"), NetworkMessageType::values());
    const HandshakeResponse read = roundTrip(sent);
    EXPECT_EQ(read.error(), ResponseError("Unsupported protocol version"));
    EXPECT_EQ(read.halvetServerId(), QByteArray::fromHex("c0ffee"));
    EXPECT_EQ(read.networkMessageTypesSupportedByServer(), NetworkMessageType::values());
    EXPECT_TRUE(read.redirectHostPort().isNull());
    // The full type list alone passes the compression threshold.
    EXPECT_GT(sent.toArgs().toByteArray().size(), NetworkMessage::MaxUncompressedBodySize);

    // Given only an error, the response writes versions 0, an empty host, port 0, an empty server
    // id and an empty list.
    const HandshakeResponse errorOnly(3, ResponseError("x"));
    EXPECT_EQ(errorOnly.toArgs(),
        argsOf(qint32(3), ResponseError("x").toByteArray(), qint16(0), qint16(0), QString(), quint16(0),
            QByteArray(), QList<qint16>()));
}

TEST(TcpPingMessagesTest, OptionalThirdItem)
{
    struct Row
    {
        const char* name;
        ArgList args;
        bool isNull;
        qint16 roundTrip;
    };
    // The third item is an optional Int16 round-trip time that defaults to 0, and a fourth item is
    // ignored. An Int32 in the second or third position refuses the body, and the refused request
    // then answers 0.
    for (const Row& row : QList<Row> {
             { "two items", argsOf(qint32(1), qint64(1000)), false, 0 },
             { "three items", argsOf(qint32(1), qint64(1000), qint16(35)), false, 35 },
             { "four items", argsOf(qint32(1), qint64(1000), qint16(35), true), false, 35 },
             { "Int32 round trip", argsOf(qint32(1), qint64(1000), qint32(35)), true, 0 },
             { "Int32 timestamp", argsOf(qint32(1), qint32(1000)), true, 0 },
         }) {
        const Parsed<TcpPingRequest> read = parse<TcpPingRequest>(row.args);
        EXPECT_EQ(read.message.isNull(), row.isNull) << row.name;
        EXPECT_EQ(read.message.previousRoundTripTimeInMillis(), row.roundTrip) << row.name;
        // A body gives either one wrongArgsLine or no lines at all.
        EXPECT_EQ(read.lines, row.isNull ? QStringList { wrongArgsLine(row.args) } : QStringList())
            << row.name;
    }
    EXPECT_EQ(TcpPingRequest(1, 1000, 35).toString(),
        "TcpPingRequest[requestId()=1, m_clientTimestampUtcInMillis=1000, "
        "m_previousRoundTripTimeInMillis=35]");
    EXPECT_EQ(TcpPingRequest().toString(), "TcpPingRequest[Null]");

    // The response's third item is an optional Int64 server timestamp that defaults to 0; an Int32
    // there refuses the body.
    EXPECT_EQ(
        parse<TcpPingResponse>(argsOf(qint32(1), qint64(1000))).message.serverTimestampUtcInMillis(), 0);
    EXPECT_EQ(parse<TcpPingResponse>(argsOf(qint32(1), qint64(1000), qint64(2000)))
                  .message.serverTimestampUtcInMillis(),
        2000);
    EXPECT_TRUE(parse<TcpPingResponse>(argsOf(qint32(1), qint64(1000), qint32(2000))).message.isNull());
}

// Two responses have no error item: an error they hold is dropped on the
// wire, and the client reads a success.
TEST(ConnectionSetupResponsesTest, ResponsesWithoutErrorItemDropTheError)
{
    const TcpPingResponse ping(7, ResponseError("denied"));
    // Only the request id and two zero timestamps are written; the error held in memory still
    // shows in the text form below.
    EXPECT_EQ(ping.toArgs(), argsOf(qint32(7), qint64(0), qint64(0)));
    EXPECT_EQ(roundTrip(ping).error(), ResponseError());
    EXPECT_EQ(ping.toString(),
        "TcpPingResponse[m_requestId=7, m_error=ResponseError[m_errorCode.name()=CommonError, "
        "m_errorText=denied], "
        "m_clientTimestampUtcInMillis=0, m_serverTimestampUtcInMillis=0]");

    const InitConnectionResponse init(7, ResponseError("denied"));
    // Holding an error, the init response writes status byte 3, which reads back as UnknownError
    // with no error.
    EXPECT_EQ(init.toArgs(), argsOf(qint32(7), qint8(3)));
    EXPECT_EQ(roundTrip(init).error(), ResponseError());
    EXPECT_EQ(roundTrip(init).status(), InitConnectionResponse::UnknownError);
}

// The connection-init pair breaks the id rule: request 78 is answered by 6.
TEST(InitConnectionMessagesTest, ErrorResponseIsTypeSix)
{
    // The session id is 32 bytes of 's'.
    const InitConnectionRequest request(9, QByteArray(32, 's'));
    // The error response the factory makes for this request is an InitConnectionResponse whose
    // status is UnknownError.
    const QSharedPointer<Response> response
        = NetworkMessage::createErrorResponse(request, ResponseError("No"));
    ASSERT_FALSE(response.isNull());
    EXPECT_EQ(response->type(), NetworkMessageType::InitConnectionResponse);
    EXPECT_EQ(response->type().toInt(), 6);
    EXPECT_EQ(
        static_cast<const InitConnectionResponse&>(*response).status(), InitConnectionResponse::UnknownError);
}

TEST(InitConnectionMessagesTest, StatusBytes)
{
    struct Row
    {
        qint8 byte;
        InitConnectionResponse::Status status;
        QStringList lines;
    };
    // Bytes 0 and 1 map to their statuses. Byte 3 becomes UnknownError with no line, while 2 and
    // -1 also become UnknownError but log "Unexpected statusValue".
    for (const Row& row : QList<Row> {
             { 0, InitConnectionResponse::Success, {} },
             { 1, InitConnectionResponse::UserSessionNotFoundError, {} },
             { 2, InitConnectionResponse::UnknownError, { "Unexpected statusValue: 2" } },
             { 3, InitConnectionResponse::UnknownError, {} },
             { -1, InitConnectionResponse::UnknownError, { "Unexpected statusValue: -1" } },
         }) {
        const Parsed<InitConnectionResponse> read
            = parse<InitConnectionResponse>(argsOf(qint32(4), row.byte));
        EXPECT_FALSE(read.message.isNull()) << int(row.byte);
        EXPECT_EQ(read.message.status(), row.status) << int(row.byte);
        EXPECT_EQ(read.lines, row.lines) << int(row.byte);
    }
    // The status prints as its number.
    EXPECT_EQ(InitConnectionResponse(4, InitConnectionResponse::Success).toString(),
        "InitConnectionResponse[m_requestId=4, m_error=ResponseError[m_errorCode.name()=NoError, "
        "m_errorText=], "
        "m_status=0]");
    EXPECT_EQ(InitConnectionResponse().status(), InitConnectionResponse::UnknownError);
    // Without the status byte the response is refused.
    EXPECT_TRUE(parse<InitConnectionResponse>(argsOf(qint32(4))).message.isNull());
}

// The session id is a credential: log lines show its length only.
TEST(InitConnectionMessagesTest, SessionIdStaysOutOfLogs)
{
    const InitConnectionRequest request(9, QByteArray::fromHex("a1b2"));
    // toString prints the session id as hex, while toLogString prints only its byte count.
    EXPECT_EQ(request.toString(), "InitConnectionRequest[requestId()=9, m_userSessionId=a1b2]");
    EXPECT_EQ(request.toLogString(), "InitConnectionRequest[requestId()=9, m_userSessionId=<2 bytes>]");

    const Parsed<InitConnectionRequest> refused = parse<InitConnectionRequest>(argsOf(qint32(9)));
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(), "InitConnectionRequest[Null]");
    // An Int64 in the second position refuses the body, and the logged line must not carry the hex
    // text of the session bytes that follow.
    const Parsed<InitConnectionRequest> masked
        = parse<InitConnectionRequest>(argsOf(qint32(9), qint64(1), QByteArray::fromHex("a1b2")));
    EXPECT_TRUE(masked.message.isNull());
    ASSERT_EQ(masked.lines.size(), 1);
    EXPECT_FALSE(masked.lines.first().contains("a1b2")) << qPrintable(masked.lines.first());
}

TEST(UdpCryptKeyChangedEventTest, KeyLengthOnly)
{
    // A 32-byte key of 0x5a; the text form prints only its size.
    const UdpCryptKeyChangedEvent event(QByteArray(32, '\x5a'));
    EXPECT_EQ(event.toString(), "UdpCryptKeyChangedEvent[m_udpCryptKey.size()=32]");
    EXPECT_EQ(roundTrip(event).udpCryptKey(), QByteArray(32, '\x5a'));

    // An empty key is accepted and gives a non-null event.
    const Parsed<UdpCryptKeyChangedEvent> empty = parse<UdpCryptKeyChangedEvent>(argsOf(QByteArray()));
    EXPECT_FALSE(empty.message.isNull());
    EXPECT_TRUE(empty.message.udpCryptKey().isEmpty());

    // A String key is refused with one logged line.
    const Parsed<UdpCryptKeyChangedEvent> refused = parse<UdpCryptKeyChangedEvent>(argsOf(QString("key")));
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(), "UdpCryptKeyChangedEvent[Null]");
    EXPECT_EQ(refused.lines.size(), 1);
}

TEST(UdpPingMessagesTest, ExtraItemsIgnored)
{
    // Items after the request id are ignored, and the text form shows only the request id.
    const Parsed<UdpPingRequest> read = parse<UdpPingRequest>(argsOf(qint32(5), QString("x"), true));
    EXPECT_FALSE(read.message.isNull());
    EXPECT_EQ(read.message.requestId(), 5);
    EXPECT_EQ(read.message.toString(), "UdpPingRequest[requestId()=5]");
    EXPECT_TRUE(parse<UdpPingRequest>(argsOf(qint64(5))).message.isNull());

    // The UDP ping response is [Int32 request id, ByteArray error], and it is refused when the
    // error item is missing.
    EXPECT_EQ(UdpPingResponse(5, ResponseError()).toArgs(), argsOf(qint32(5), QByteArray()));
    EXPECT_TRUE(parse<UdpPingResponse>(argsOf(qint32(5))).message.isNull());
}

// The crash request never fails to parse and never logs.
TEST(SimulateServerCrashRequestTest, NeverFails)
{
    struct Row
    {
        const char* name;
        ArgList args;
        qint32 requestId;
        qint8 crashThreadType;
    };
    // Values that do not read default to 0, and no line is logged. Once an Int64 request id fails
    // to read, the valid Int8 after it is not taken either, so the crash type stays 0.
    for (const Row& row : QList<Row> {
             { "one item", argsOf(qint32(3)), 3, 0 },
             { "two items", argsOf(qint32(3), qint8(1)), 3, 1 },
             { "String second item", argsOf(qint32(3), QString("1")), 3, 0 },
             { "Int64 request id", argsOf(qint64(3), qint8(1)), 0, 0 },
             { "empty body", ArgList(), 0, 0 },
         }) {
        const Parsed<SimulateServerCrashRequest> read = parse<SimulateServerCrashRequest>(row.args);
        EXPECT_FALSE(read.message.isNull()) << row.name;
        EXPECT_TRUE(read.lines.isEmpty()) << row.name;
        EXPECT_EQ(read.message.requestId(), row.requestId) << row.name;
        EXPECT_EQ(read.message.crashThreadType(), row.crashThreadType) << row.name;
    }
    EXPECT_EQ(SimulateServerCrashRequest(3, 1).toString(),
        "SimulateServerCrashRequest[requestId()=3, m_crashThreadType=1]");
    // Both items are written even when the crash type is 0.
    EXPECT_EQ(SimulateServerCrashRequest(3, 0).toArgs(), argsOf(qint32(3), qint8(0)));
}
