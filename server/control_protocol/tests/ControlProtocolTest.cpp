/*
 * Tests the control protocol messages through the NetworkMessage factory. Each message is written
 * with NetworkMessage::toByteArray and read back through createFromByteArray, and the bytes it
 * should match are built here on their own, as a little-endian type word followed by an ArgList
 * body. LogCapture collects the lines each step logs, so a test can require that nothing is logged
 * or that a refused input logs exactly the listed critical lines. The request-id counter is
 * checked in a child process, where it starts fresh.
 */
#include "control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "control_protocol/NetworkMessage.h"
#include "control_protocol/PingRequest.h"
#include "control_protocol/PingResponse.h"
#include "control_protocol/Request.h"
#include "control_protocol/ServerErrorEvent.h"
#include "control_protocol/ServerInitialInfoRequest.h"
#include "control_protocol/ServerInitialInfoResponse.h"
#include "serialization/ArgList.h"

#include "ChildProcess.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

using namespace halvet_server_control_protocol;
using Type = NetworkMessage::NetworkMessageType;

namespace {

// The wire form of a message of `type` with the body `args`.
QByteArray messageBytes(qint16 type, const ArgList& args)
{
    // The low byte goes first, then the high byte. For example, type 13 gives 0x0D 0x00, and
    // -32768 becomes quint16 0x8000 and so gives 0x00 0x80.
    QByteArray bytes;
    bytes.append(char(quint16(type) & 0xff));
    bytes.append(char(quint16(type) >> 8));
    bytes.append(args.toByteArray());
    return bytes;
}

// The fold appends the items in argument order, and each item's tag follows its C++ type. So
// argsOf(qint32(1)) and argsOf(qint64(1)) are different bodies, which is why the tests cast every
// number explicitly.
template <typename... Items> ArgList argsOf(const Items&... items)
{
    ArgList args;
    (args.append(items), ...);
    return args;
}

// Takes ownership of what the factory returns. A refused input gives a null pointer, which
// FactoryFailures compares with nullptr.
std::unique_ptr<NetworkMessage> parse(const QByteArray& bytes)
{
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(bytes));
}

// Bytes -> message of class M, through the factory; fails the test when the
// factory gives nothing or another class.
template <typename M> M parseAs(const QByteArray& bytes)
{
    // The message is owned here only for the cast. A copy is returned, so the caller keeps nothing
    // that points into it.
    const std::unique_ptr<NetworkMessage> message = parse(bytes);
    const M* typed = dynamic_cast<const M*>(message.get());
    EXPECT_NE(typed, nullptr) << "no message of the expected class";
    // On a failed cast a default-constructed (null) M is returned, so the test goes on and its
    // later equality checks fail as well.
    return typed ? *typed : M();
}

// A 40-character text used as the password hash. TextForms checks that no toString output contains
// it.
const QString kHash = QStringLiteral("5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8");

// A type-14 message whose body is [String user name, String hash, Int64 last-modified time], in
// that order.
QByteArray adminCommandBytes(const QString& userName, const QString& hash, qint64 lastModifiedUtcMillis)
{
    return messageBytes(
        Type::CreateOrUpdateAdminAccountCommand, argsOf(userName, hash, lastModifiedUtcMillis));
}

} // namespace

// Every class goes to bytes and back to an equal message, nothing logged;
// the bytes are the type word and the body's items in the documented order.
TEST(ControlProtocolTest, EveryClassRoundTrips)
{
    // One capture for the whole test; the final check requires that no step logged anything.
    LogCapture log;

    const PingRequest ping(7, 1700000000123, 4242);
    const QByteArray pingBytes = NetworkMessage::toByteArray(ping);
    // Type 10 with the body in order: request id, client timestamp, sender process id.
    EXPECT_EQ(pingBytes, messageBytes(10, argsOf(qint32(7), qint64(1700000000123), qint64(4242))));
    const PingRequest pingBack = parseAs<PingRequest>(pingBytes);
    EXPECT_EQ(pingBack, ping);
    // The sender process id is read back as well; it is the item TextForms does not print.
    EXPECT_EQ(pingBack.senderProcessId(), 4242);

    const ServerInitialInfoResponse info(
        3, 42, QStringLiteral("/srv/halvet"), QStringLiteral("0.0.0.0"), 65535);
    const QByteArray infoBytes = NetworkMessage::toByteArray(info);
    EXPECT_EQ(infoBytes,
        messageBytes(13,
            argsOf(qint32(3), qint64(42), QStringLiteral("/srv/halvet"), QStringLiteral("0.0.0.0"),
                quint16(65535))));
    // The port item is tag 5, unsigned 16-bit, and is the last item.
    EXPECT_EQ(quint8(infoBytes.at(infoBytes.size() - 3)), 5);
    // The factory yields the ServerInitialInfoResponse class for type 13, with all five items
    // equal.
    EXPECT_EQ(parseAs<ServerInitialInfoResponse>(infoBytes), info);

    // The classes the server only receives are built from their bodies.
    const QByteArray errorBytes = messageBytes(1, argsOf(QStringLiteral("quota exceeded")));
    // Type 1 is built from bytes, and writing it again must give the same bytes.
    const ServerErrorEvent error = parseAs<ServerErrorEvent>(errorBytes);
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(error.explanation(), QStringLiteral("quota exceeded"));
    EXPECT_EQ(NetworkMessage::toByteArray(error), errorBytes);

    // A negative request id (-8) comes through unchanged.
    const QByteArray pongBytes = messageBytes(11, argsOf(qint32(-8), qint64(99)));
    const PingResponse pong = parseAs<PingResponse>(pongBytes);
    EXPECT_EQ(pong.requestId(), -8);
    EXPECT_EQ(pong.clientTimestampUtcMillis(), 99);
    EXPECT_EQ(NetworkMessage::toByteArray(pong), pongBytes);

    // 0x0C 0x00 is type 12, little-endian.
    const QByteArray infoRequestBytes = QByteArray("\x0c\x00", 2) + argsOf(qint32(5)).toByteArray();
    const ServerInitialInfoRequest infoRequest = parseAs<ServerInitialInfoRequest>(infoRequestBytes);
    EXPECT_EQ(infoRequest.requestId(), 5);
    EXPECT_EQ(NetworkMessage::toByteArray(infoRequest), infoRequestBytes);

    // The command's three items are read back by name and written again to identical bytes.
    const QByteArray commandBytes = adminCommandBytes(QStringLiteral("admin"), kHash, 1700000000999);
    const CreateOrUpdateAdminAccountCommand command
        = parseAs<CreateOrUpdateAdminAccountCommand>(commandBytes);
    EXPECT_EQ(command.userName(), QStringLiteral("admin"));
    EXPECT_EQ(command.passwordHash(), kHash);
    EXPECT_EQ(command.lastModifiedUtcMillis(), 1700000000999);
    EXPECT_EQ(NetworkMessage::toByteArray(command), commandBytes);

    // Edge values survive: empty texts, negative and extreme numbers.
    const ServerInitialInfoResponse edge(INT32_MIN, INT64_MAX, QString(), QStringLiteral("ä:b"), 0);
    // INT32_MIN, INT64_MAX, an empty working directory, a non-ASCII host and port 0 all come
    // through unchanged.
    EXPECT_EQ(parseAs<ServerInitialInfoResponse>(NetworkMessage::toByteArray(edge)), edge);
    // An empty explanation still makes a non-null event: being null is not the same as being
    // empty.
    const ServerErrorEvent empty = parseAs<ServerErrorEvent>(messageBytes(1, argsOf(QString())));
    EXPECT_FALSE(empty.isNull());

    EXPECT_EQ(log.texts(), QStringList());
}

// Items behind the expected ones are ignored, and dropped from the bytes the
// message writes again.
TEST(ControlProtocolTest, ExtraItemsAreDropped)
{
    LogCapture log;
    // Type 12 expects a single Int32; the String and Int64 behind it are extra.
    const QByteArray bytes = messageBytes(12, argsOf(qint32(9), QStringLiteral("extra"), qint64(1)));
    const ServerInitialInfoRequest request = parseAs<ServerInitialInfoRequest>(bytes);
    EXPECT_EQ(request.requestId(), 9);
    // Only the request id is written back.
    EXPECT_EQ(NetworkMessage::toByteArray(request), messageBytes(12, argsOf(qint32(9))));
    EXPECT_EQ(log.texts(), QStringList());
}

// Every way the factory refuses bytes, with the exact critical lines; none
// of them gives a message.
TEST(ControlProtocolTest, FactoryFailures)
{
    // The line the factory logs after any type that is not one of its classes. For type 0 (Unknown
    // itself) it is the only line, because fromInt accepts 0.
    const QString unknownLine = QStringLiteral("Unexpected NetworkMessage::NetworkMessageType: 0");
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    };
    // Each case gives the critical lines in order, and their texts must match character for
    // character, including the double space in the length lines. Body failures of a known type log
    // "Wrong args:" from fromArgs and then the class's "Cannot create" line. Bytes that are not a
    // valid ArgList log only "Cannot create args".
    const QList<Case> cases = {
        { "empty", QByteArray(),
            { QStringLiteral("serializedNetworkMessage.length() too small:  0 . Must be at least 2 ."),
                unknownLine } },
        { "one byte", QByteArray("\x0c", 1),
            { QStringLiteral("serializedNetworkMessage.length() too small:  1 . Must be at least 2 ."),
                unknownLine } },
        { "big-endian 12 is 3072", QByteArray("\x00\x0c", 2) + argsOf(qint32(5)).toByteArray(),
            { QStringLiteral("Unexpected value: 3072"), unknownLine } },
        { "type 0 is Unknown itself", messageBytes(0, ArgList()), { unknownLine } },
        { "type 2", messageBytes(2, ArgList()), { QStringLiteral("Unexpected value: 2"), unknownLine } },
        { "type 9", messageBytes(9, ArgList()), { QStringLiteral("Unexpected value: 9"), unknownLine } },
        { "type 15", messageBytes(15, ArgList()), { QStringLiteral("Unexpected value: 15"), unknownLine } },
        { "type -1", QByteArray("\xff\xff", 2), { QStringLiteral("Unexpected value: -1"), unknownLine } },
        { "type -32768", messageBytes(-32768, ArgList()),
            { QStringLiteral("Unexpected value: -32768"), unknownLine } },
        { "unknown tag", QByteArray("\x0c\x00\xff", 3), { QStringLiteral("Cannot create args") } },
        { "item cut short", QByteArray("\x0c\x00\x06\x05\x00", 5), { QStringLiteral("Cannot create args") } },
        { "ping with two items", messageBytes(10, argsOf(qint32(1), qint64(2))),
            { QStringLiteral("Wrong args: \"ArgList[Int32:1, Int64:2]\""),
                QStringLiteral("Cannot create PingRequest from QByteArray") } },
        { "ping id as Int64", messageBytes(10, argsOf(qint64(1), qint64(2), qint64(3))),
            { QStringLiteral("Wrong args: \"ArgList[Int64:1, Int64:2, Int64:3]\""),
                QStringLiteral("Cannot create PingRequest from QByteArray") } },
        { "empty error event", messageBytes(1, ArgList()),
            { QStringLiteral("Wrong args: \"ArgList[]\""),
                QStringLiteral("Cannot create ServerErrorEvent from QByteArray") } },
        { "ping response without time", messageBytes(11, argsOf(qint32(1))),
            { QStringLiteral("Wrong args: \"ArgList[Int32:1]\""),
                QStringLiteral("Cannot create PingResponse from QByteArray") } },
        { "info request id as UInt16", messageBytes(12, argsOf(quint16(1))),
            { QStringLiteral("Wrong args: \"ArgList[UInt16:1]\""),
                QStringLiteral("Cannot create ServerInitialInfoRequest from QByteArray") } },
        { "port as signed 16-bit",
            messageBytes(
                13, argsOf(qint32(3), qint64(42), QStringLiteral("/w"), QStringLiteral("h"), qint16(80))),
            { QStringLiteral("Wrong args: \"ArgList[Int32:3, Int64:42, String[/w], String[h], Int16:80]\""),
                QStringLiteral("Cannot create ServerInitialInfoResponse from QByteArray") } },
        // The texts of a malformed admin command show their lengths only.
        { "admin command without time", messageBytes(14, argsOf(QStringLiteral("admin"), kHash)),
            { QStringLiteral("Wrong args: \"ArgList[String(5)[***], String(40)[***]]\""),
                QStringLiteral("Cannot create CreateOrUpdateAdminAccountCommand from QByteArray") } },
        { "admin command with swapped items",
            messageBytes(14, argsOf(qint64(7), QStringLiteral("admin"), kHash, argsOf(kHash))),
            { QStringLiteral(
                  "Wrong args: \"ArgList[Int64:7, String(5)[***], String(40)[***], ArgList[***]]\""),
                QStringLiteral("Cannot create CreateOrUpdateAdminAccountCommand from QByteArray") } },
    };
    // Each case gets its own capture and its own trace label, so a failure names the case it came
    // from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(parse(c.bytes), nullptr);
        // The critical lines must be exactly these, in this order.
        EXPECT_EQ(log.texts(QtCriticalMsg), c.lines);
        // Counting every level proves that no debug or warning lines were logged on top of the
        // critical ones.
        EXPECT_EQ(log.texts().size(), c.lines.size());
    }
}

// A body of megabytes does not become a line of megabytes.
TEST(ControlProtocolTest, WrongArgsLineIsBounded)
{
    LogCapture log;
    // 1 << 20 is 1048576 characters.
    const QString big(1 << 20, QLatin1Char('x'));
    EXPECT_EQ(parse(messageBytes(10, argsOf(big))), nullptr);
    const QStringList lines = log.texts(QtCriticalMsg);
    ASSERT_EQ(lines.size(), 2);
    // The line starts with the beginning of the ArgList text and is cut off before it reaches its
    // full size.
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Wrong args: \"ArgList[String[xxx")));
    EXPECT_LT(lines.at(0).size(), 1200);
    // The full text is "ArgList[" (8) + "String[" (7) + 1048576 x + "]]" (2), which is 1048593
    // characters; that count ends the shortened line.
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("(1048593 characters)\"")))
        << lines.at(0).right(40).toStdString();
}

TEST(ControlProtocolTest, TypeNumbersAndNames)
{
    struct Case
    {
        int number;
        const char* name;
    };
    // Every known number must map to itself and to its name, with nothing logged.
    const QList<Case> known = {
        { 0, "Unknown" },
        { 1, "ServerErrorEvent" },
        { 10, "PingRequest" },
        { 11, "PingResponse" },
        { 12, "ServerInitialInfoRequest" },
        { 13, "ServerInitialInfoResponse" },
        { 14, "CreateOrUpdateAdminAccountCommand" },
    };
    LogCapture log;
    for (const Case& c : known) {
        const Type type = Type::fromInt(c.number);
        EXPECT_EQ(type.toInt(), c.number);
        EXPECT_EQ(type.name(), QString::fromLatin1(c.name));
    }
    EXPECT_EQ(log.texts(), QStringList());

    // Numbers outside the known set, including 70000, which lies beyond 16 bits, map to Unknown
    // and log the number given.
    for (const int number : { 2, 9, 15, -1, 70000 }) {
        log.clear();
        EXPECT_EQ(Type::fromInt(number), Type(Type::Unknown));
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(QStringLiteral("Unexpected value: %1").arg(number)));
    }

    log.clear();
    // Building the type straight from a qint16 skips fromInt's check. name() then falls back to
    // the decimal number and logs "Unexpected m_value".
    EXPECT_EQ(Type(qint16(3072)).name(), QStringLiteral("3072"));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(QStringLiteral("Unexpected m_value: 3072")));

    // The type alone, from the first two bytes.
    log.clear();
    // Only the first two bytes are read, and 0x0E 0x00 is 14. No body is needed and nothing is
    // logged.
    EXPECT_EQ(NetworkMessage::typeFromByteArray(QByteArray("\x0e\x00", 2)),
        Type(Type::CreateOrUpdateAdminAccountCommand));
    EXPECT_EQ(log.texts(), QStringList());
}

TEST(ControlProtocolTest, TextForms)
{
    LogCapture log;
    struct Case
    {
        std::shared_ptr<NetworkMessage> message;
        const char* text;
    };
    // Pings and info requests that are null print "[Null]", while a null ServerInitialInfoResponse
    // and a null admin command print every pair with isNull()=true. PingRequest's text leaves out
    // the sender process id.
    const QList<Case> cases = {
        { std::make_shared<PingRequest>(7, 99, 1234),
            "PingRequest[m_requestId=7, m_clientTimestampUtcMillis=99]" },
        { std::make_shared<PingRequest>(), "PingRequest[Null]" },
        { std::make_shared<PingResponse>(
              parseAs<PingResponse>(messageBytes(11, argsOf(qint32(7), qint64(99))))),
            "PingResponse[m_requestId=7, m_clientTimestampUtcMillis=99]" },
        { std::make_shared<PingResponse>(), "PingResponse[Null]" },
        { std::make_shared<ServerInitialInfoRequest>(
              parseAs<ServerInitialInfoRequest>(messageBytes(12, argsOf(qint32(5))))),
            "ServerInitialInfoRequest[m_requestId=5]" },
        { std::make_shared<ServerInitialInfoRequest>(), "ServerInitialInfoRequest[Null]" },
        { std::make_shared<ServerErrorEvent>(parseAs<ServerErrorEvent>(messageBytes(1, argsOf(QString())))),
            "ServerErrorEvent[m_explanation=]" },
        { std::make_shared<ServerErrorEvent>(
              parseAs<ServerErrorEvent>(messageBytes(1, argsOf(QStringLiteral("disk full"))))),
            "ServerErrorEvent[m_explanation=disk full]" },
        { std::make_shared<ServerErrorEvent>(), "ServerErrorEvent[Null]" },
        { std::make_shared<ServerInitialInfoResponse>(
              3, 42, QStringLiteral("C:/srv"), QStringLiteral("0.0.0.0"), 80),
            "ServerInitialInfoResponse[isNull()=false, requestId()=3, m_processId=42, "
            "m_workingDirectory=C:/srv, "
            "m_host=0.0.0.0, m_port=80]" },
        { std::make_shared<ServerInitialInfoResponse>(),
            "ServerInitialInfoResponse[isNull()=true, requestId()=0, m_processId=0, m_workingDirectory=, "
            "m_host=, "
            "m_port=0]" },
        // The hash is shown by its length only.
        { std::make_shared<CreateOrUpdateAdminAccountCommand>(parseAs<CreateOrUpdateAdminAccountCommand>(
              adminCommandBytes(QStringLiteral("root"), kHash, 5))),
            "CreateOrUpdateAdminAccountCommand[isNull()=false, m_userName=root, m_passwordHash.length()=40, "
            "m_lastModifiedUtcMillis=5]" },
        { std::make_shared<CreateOrUpdateAdminAccountCommand>(),
            "CreateOrUpdateAdminAccountCommand[isNull()=true, m_userName=, m_passwordHash.length()=0, "
            "m_lastModifiedUtcMillis=0]" },
    };
    for (const Case& c : cases) {
        // Each message is compared through the NetworkMessage base, so these are the overrides of
        // toString.
        EXPECT_EQ(c.message->toString(), QString::fromUtf8(c.text));
        // Whatever the message, the hash text itself never appears.
        EXPECT_FALSE(c.message->toString().contains(kHash));
    }
    EXPECT_EQ(log.texts(), QStringList());
}

// A null message of each class: its type set, everything else zero or empty.
TEST(ControlProtocolTest, NullMessages)
{
    // A default-constructed message is null, but its type is already that of its class.
    const PingRequest ping;
    EXPECT_TRUE(ping.isNull());
    EXPECT_EQ(ping.type(), Type(Type::PingRequest));
    EXPECT_EQ(ping.requestId(), 0);
    EXPECT_EQ(ping.senderProcessId(), 0);
    const ServerInitialInfoResponse info;
    EXPECT_TRUE(info.isNull());
    EXPECT_EQ(info.type(), Type(Type::ServerInitialInfoResponse));
    EXPECT_EQ(info.port(), 0);
    const CreateOrUpdateAdminAccountCommand command;
    EXPECT_TRUE(command.isNull());
    EXPECT_EQ(command.type(), Type(Type::CreateOrUpdateAdminAccountCommand));
    EXPECT_TRUE(command.passwordHash().isEmpty());
    // A null message still writes its (zero) items.
    EXPECT_EQ(NetworkMessage::toByteArray(ping), messageBytes(10, argsOf(qint32(0), qint64(0), qint64(0))));
}

// Runs in a fresh child process, takes the first three ids and prints them on one line.
// finishChildScenario(0) ends the child with exit code 0, which the test checks.
HALVET_CHILD_SCENARIO(printFirstRequestIds)
{
    const qint32 first = Request::nextRequestId();
    const qint32 second = Request::nextRequestId();
    const qint32 third = Request::nextRequestId();
    printf("%d %d %d\n", first, second, third);
    finishChildScenario(0);
}

// The counter starts at 1 in a new process and goes up by one per use.
TEST(ControlProtocolTest, RequestIdsCountFromOne)
{
    // A new process is used so the counter starts from its initial value, whatever ids this test
    // process has already used.
    const ChildRun run
        = runChildScenario(QStringLiteral("printFirstRequestIds"), QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // The child's output must be exactly "1 2 3".
    EXPECT_EQ(run.standardOutput.trimmed(), QByteArray("1 2 3"));

    // Within this process only the step of one between two calls is checked.
    const qint32 a = Request::nextRequestId();
    EXPECT_EQ(Request::nextRequestId(), a + 1);
}
