/*
 * Tests NetworkMessage::createFromByteArray and NetworkMessage::head on hand-built byte forms. A
 * form starts with a little-endian 16-bit type, so 0700 is 7 and 9f00 is 159. A compressed form
 * puts the mark 007f first, then the type, then qCompress output: a four-byte big-endian length
 * and a zlib stream. LogCapture records log lines for its lifetime, so each case checks both the
 * nullptr result and the exact lines the factory logs, in order.
 */
#include "LoginRequest.h"
#include "LoginResponse.h"
#include "LogoutRequest.h"
#include "ServerErrorEvent.h"

#include "LogCapture.h"
#include "MessageSamples.h"

#include <QtEndian>

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace client_server_protocol;

namespace {

using Lines = QList<std::pair<QtMsgType, QString>>;

// Flattens captured entries to (type, text) pairs so a case can compare a whole log, order and
// severity included, with one EXPECT_EQ.
Lines linesOf(const LogCapture& log)
{
    Lines lines;
    for (const LogCapture::Entry& entry : log.entries()) {
        lines.append({ entry.type, entry.text });
    }
    return lines;
}

// Takes ownership of the raw pointer createFromByteArray returns, so every parsed message is freed
// at the end of the test, and a refusal stays nullptr for the comparison.
std::unique_ptr<NetworkMessage> createFromBytes(const QByteArray& bytes)
{
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(bytes));
}

// Writes the four-byte big-endian length that qCompress puts in front of its zlib stream, for
// example 5 becomes 00 00 00 05, so a test can announce any size beside a stream of its choice.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The mark sits where a type would be; a second mark in the type's place is refused, as the
// mark-twice cases show.
const QByteArray kCompressedMarkBytes = QByteArray::fromHex("007f");

} // namespace

// Every refusal of the factory: nullptr and exactly these lines, in order.
TEST(NetworkMessageFactoryTest, RefusalsAndTheirLogLines)
{
    // Any input too short to hold a two-byte type after an optional mark yields this single line.
    const QString cannotRead = "Cannot read quint16 from serializedNetworkMessage";
    // zlib.compress(b"") in Python: a whole stream of nothing.
    const QByteArray validEmptyStream = QByteArray::fromHex("789c030000000001");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        Lines lines;
    };
    // Traces: gap id 0500 reads as 5, which has no class, so the value reader and the factory each
    // log a line. 8301 reads as 0x0183 = 387, refused before the bytes "no zlib" are touched. In
    // the known-type cases, 4600 is ServerErrorEvent, whose fromArgs rejects an empty list and a
    // lone Int32:5. In the last case, 8 * 1024 * 1024 + 1 = 8388609 exceeds the 8388608 limit, so
    // the body is refused before it is inflated.
    const QList<Case> cases = {
        { "empty input", QByteArray(), { { QtCriticalMsg, cannotRead } } },
        { "one byte", QByteArray::fromHex("07"), { { QtCriticalMsg, cannotRead } } },
        { "mark alone", kCompressedMarkBytes, { { QtCriticalMsg, cannotRead } } },
        { "mark and one byte", kCompressedMarkBytes + QByteArray::fromHex("07"),
            { { QtCriticalMsg, cannotRead } } },
        { "type 0", QByteArray::fromHex("0000"), { { QtCriticalMsg, "Unexpected typeValue= 0" } } },
        { "gap id", QByteArray::fromHex("0500"),
            { { QtCriticalMsg, "Unexpected value: 5" }, { QtCriticalMsg, "Unexpected typeValue= 5" } } },
        { "all bits set, unsigned", QByteArray::fromHex("ffff"),
            { { QtCriticalMsg, "Unexpected value: 65535" },
                { QtCriticalMsg, "Unexpected typeValue= 65535" } } },
        // The type is refused before the (bad) body is looked at.
        { "mark, unknown type", kCompressedMarkBytes + QByteArray::fromHex("8301") + "no zlib",
            { { QtCriticalMsg, "Unexpected value: 387" }, { QtCriticalMsg, "Unexpected typeValue= 387" } } },
        { "mark twice", kCompressedMarkBytes + kCompressedMarkBytes + qCompress("x"),
            { { QtCriticalMsg, "NetworkMessageWithCompressedArgsDataMark is unexpected" } } },
        { "mark twice, nothing to decompress", kCompressedMarkBytes + kCompressedMarkBytes,
            { { QtWarningMsg, "Cannot decompress the message body: \"shorter than its length header\"" },
                { QtCriticalMsg, "NetworkMessageWithCompressedArgsDataMark is unexpected" } } },
        { "known type, no body", QByteArray::fromHex("0700"),
            { { QtCriticalMsg, "Wrong args: \"ArgList[]\"" },
                { QtCriticalMsg, "Cannot create LoginRequest from QByteArray" } } },
        { "last item cut short",
            QByteArray::fromHex("9f00"
                                "0601"),
            { { QtCriticalMsg, "Cannot create args" } } },
        { "fromArgs refuses",
            QByteArray::fromHex("4600"
                                "0605000000"),
            { { QtCriticalMsg, "Wrong args: \"ArgList[Int32:5]\"" },
                { QtCriticalMsg, "Cannot create ServerErrorEvent from QByteArray" } } },
        // A body shorter than the length header counts as empty.
        { "compressed body without header",
            kCompressedMarkBytes
                + QByteArray::fromHex("4600"
                                      "0000"),
            { { QtWarningMsg, "Cannot decompress the message body: \"shorter than its length header\"" },
                { QtCriticalMsg, "Wrong args: \"ArgList[]\"" },
                { QtCriticalMsg, "Cannot create ServerErrorEvent from QByteArray" } } },
        // A stream of nothing that claims 5 bytes must not pass as an empty body.
        { "announced bytes, inflates to nothing",
            kCompressedMarkBytes + QByteArray::fromHex("4500") + bigEndian32(5) + validEmptyStream,
            { { QtCriticalMsg, "Compressed body announcing 5 bytes decompressed to nothing" } } },
        { "announced beyond the limit",
            kCompressedMarkBytes + QByteArray::fromHex("4500") + bigEndian32(8 * 1024 * 1024 + 1)
                + validEmptyStream,
            { { QtCriticalMsg,
                "Compressed body announces 8388609 bytes, more than the limit of 8388608" } } },
    };
    // A new LogCapture per case keeps lines from one case out of the next case's comparison.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(createFromBytes(c.bytes), nullptr) << c.name;
        EXPECT_EQ(linesOf(log), c.lines) << c.name;
    }
}

// Corrupt zlib data is first reported as a warning. It is then judged by the announced length: a
// nonzero announcement that inflates to nothing is refused, while an announcement of 0 becomes an
// empty body.
TEST(NetworkMessageFactoryTest, CorruptCompressedBodies)
{
    // Not zlib at all, announcing 16 bytes: refused after the warning.
    {
        LogCapture log;
        EXPECT_EQ(createFromBytes(
                      kCompressedMarkBytes + QByteArray::fromHex("0700") + bigEndian32(16) + "garbage!"),
            nullptr);
        // Only the start of the first line is checked, since its text after "zlib error" comes
        // from the decompressor.
        const QStringList texts = log.texts();
        ASSERT_EQ(texts.size(), 2) << qPrintable(texts.join('\n'));
        EXPECT_TRUE(texts[0].startsWith("Cannot decompress the message body: \"zlib error"))
            << qPrintable(texts[0]);
        EXPECT_EQ(log.entries()[1].type, QtCriticalMsg);
        EXPECT_EQ(texts[1], "Compressed body announcing 16 bytes decompressed to nothing");
    }
    // A stream cut short inflates to nothing, too.
    {
        LogCapture log;
        // chopped(6) drops more than the four-byte checksum that ends a zlib stream, so part of
        // the deflate data is lost as well and the stream cannot finish.
        const QByteArray body = ServerErrorEvent("cut short").toArgs().toByteArray();
        EXPECT_EQ(
            createFromBytes(kCompressedMarkBytes + QByteArray::fromHex("4600") + qCompress(body).chopped(6)),
            nullptr);
        EXPECT_EQ(log.texts(),
            (QStringList { "Cannot decompress the message body: \"the zlib stream is truncated\"",
                QString("Compressed body announcing %1 bytes decompressed to nothing").arg(body.size()) }));
    }
    // Announcing nothing, a corrupt stream is an empty body: accepted where
    // the class accepts an empty list.
    {
        LogCapture log;
        EXPECT_EQ(
            createFromBytes(kCompressedMarkBytes + QByteArray::fromHex("4600") + bigEndian32(0) + "garbage!"),
            nullptr);
        // mid(1) skips the decompression warning, whose text is not fixed, and leaves the
        // ServerErrorEvent refusal of an empty list.
        EXPECT_EQ(log.texts().mid(1),
            (QStringList { "Wrong args: \"ArgList[]\"", "Cannot create ServerErrorEvent from QByteArray" }));
    }
}

TEST(NetworkMessageFactoryTest, SameMessageWithAndWithoutCompression)
{
    const QString longName = QString(300, QLatin1Char('n'));
    // Long strings and arrays (300 to 500 units) are chosen so that allowing compression can
    // change the byte form of these five classes.
    const QList<std::shared_ptr<NetworkMessage>> messages = {
        std::make_shared<LoginRequest>(11, longName, "secret", ClientType::Android, "token", false),
        std::make_shared<LoginResponse>(12, LoginResponseStatus::Success, QByteArray(400, '\x5a'), 42, true),
        std::make_shared<LogoutRequest>(13),
        std::make_shared<LogoutResponse>(14, ResponseError(QString(300, QLatin1Char('d')))),
        std::make_shared<ServerErrorEvent>(QString(500, QLatin1Char('s'))),
    };
    for (const auto& message : messages) {
        LogCapture log;
        // The capture spans both passes, so neither the plain nor the compressed parse may log
        // anything.
        for (bool isCompressionAllowed : { false, true }) {
            const std::unique_ptr<NetworkMessage> read
                = createFromBytes(message->toByteArray(isCompressionAllowed));
            ASSERT_NE(read, nullptr) << qPrintable(message->toString());
            EXPECT_EQ(read->type(), message->type());
            EXPECT_EQ(read->toString(), message->toString());
            EXPECT_EQ(read->toArgs(), message->toArgs());
        }
        EXPECT_TRUE(log.texts().isEmpty()) << qPrintable(log.texts().join('\n'));
    }
}

// Every class: its sample written with and without compression parses back
// to the same class, body and text, silently.
TEST(NetworkMessageFactoryTest, EverySampleRoundTrips)
{
    // messageSamples builds its list anew on each call; this loop takes one copy and holds it for
    // the whole test.
    for (const auto& sample : messageSamples()) {
        const NetworkMessage& sampleMessage = *sample;
        LogCapture log;
        for (bool isCompressionAllowed : { false, true }) {
            const std::unique_ptr<NetworkMessage> read
                = createFromBytes(sample->toByteArray(isCompressionAllowed));
            ASSERT_NE(read, nullptr) << qPrintable(sample->toString());
            // typeid on a reference to a polymorphic object gives its dynamic class, so this
            // catches a reader that builds a different class with an equal body.
            const NetworkMessage& readMessage = *read;
            EXPECT_EQ(typeid(readMessage), typeid(sampleMessage));
            EXPECT_EQ(read->toArgs(), sample->toArgs()) << qPrintable(sample->type().name());
            EXPECT_EQ(read->toString(), sample->toString());
        }
        EXPECT_TRUE(log.texts().isEmpty()) << qPrintable(log.texts().join('\n'));
    }
}

// Peers may compress what the server would send plain: short bodies and
// (once their classes exist) media types are decompressed like any other.
TEST(NetworkMessageFactoryTest, AcceptsTheMarkInFrontOfAnyBody)
{
    const LogoutRequest logout(9);
    // 9f00 is type 159, LogoutRequest; its body is compressed by hand, whether or not toByteArray
    // would have compressed it.
    const std::unique_ptr<NetworkMessage> read = createFromBytes(
        kCompressedMarkBytes + QByteArray::fromHex("9f00") + qCompress(logout.toArgs().toByteArray()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->toString(), "LogoutRequest[requestId()=9]");
}

// What a receiver learns of a byte form before it inflates anything: the
// type as written and, after the mark, the length the compressed body
// announces; nothing is logged, whatever the bytes.
TEST(NetworkMessageFactoryTest, HeadIsReadWithoutParsingOrInflating)
{
    const QByteArray body = LogoutRequest(9).toArgs().toByteArray();
    // One MiB of one byte compresses to a small stream, so head must report the announced 1 << 20
    // from the header alone, without inflating it.
    const QByteArray bomb = qCompress(QByteArray(1 << 20, 'b'));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        qint16 type;
        bool isCompressed;
        qint64 announced;
    };
    // A type of 0 means fewer than two type bytes were present, and -1 means no full four-byte
    // length followed the mark and type. 9001 reads as 400, reported although no class has it.
    // ffffffff is read unsigned as 4294967295, which is why announcedBodySize is a qint64.
    const QList<Case> cases = {
        { "empty", QByteArray(), 0, false, -1 },
        { "one byte", QByteArray(1, '\x07'), 0, false, -1 },
        { "plain", QByteArray::fromHex("9f00") + body, 159, false, -1 },
        { "a value of no type", QByteArray::fromHex("9001"), 400, false, -1 },
        { "the mark alone", kCompressedMarkBytes, 0, true, -1 },
        { "the mark and a type", kCompressedMarkBytes + QByteArray::fromHex("0700"), 7, true, -1 },
        { "a length cut short", kCompressedMarkBytes + QByteArray::fromHex("0700000010"), 7, true, -1 },
        { "compressed", kCompressedMarkBytes + QByteArray::fromHex("9f00") + qCompress(body), 159, true,
            body.size() },
        { "a length beyond what it holds", kCompressedMarkBytes + QByteArray::fromHex("0700") + bomb, 7, true,
            1 << 20 },
        { "the largest length", kCompressedMarkBytes + QByteArray::fromHex("0700ffffffff"), 7, true,
            0xffffffffLL },
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure inside this iteration.
        SCOPED_TRACE(c.name);
        LogCapture log;
        const NetworkMessage::Head head = NetworkMessage::head(c.bytes);
        EXPECT_EQ(head.type.toInt(), c.type);
        EXPECT_EQ(head.isCompressed, c.isCompressed);
        EXPECT_EQ(head.announcedBodySize, c.announced);
        EXPECT_TRUE(log.texts().isEmpty()) << qPrintable(log.texts().join('\n'));
    }
}
