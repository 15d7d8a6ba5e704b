#include "serialization/DataFrame.h"
#include "HexBytes.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

QString misplacedAt(qsizetype index)
{
    return QStringLiteral(
        "Data frame signature  \"ZIRORAZ:\"  found at index %1  while expected at zero index. "
        "All previous data will be ignored.")
        .arg(index);
}

// A header announcing `length` bytes, with no payload behind it.
QByteArray header(qint32 length, qint32 checksum = 0)
{
    QByteArray bytes("ZIRORAZ:");
    char field[4];
    qToLittleEndian(length, field);
    bytes.append(field, 4);
    qToLittleEndian(checksum, field);
    bytes.append(field, 4);
    return bytes;
}

// The plain one-multiply-per-byte definition, to check the laned version.
qint32 referenceChecksum(const QByteArray& data)
{
    quint32 h = 0;
    for (char c : data)
        h = h * 31u + quint32(qint32(qint8(c)));
    return qint32(h);
}

TEST(DataFrame, WritesHeaderAndChecksum)
{
    struct Case
    {
        QByteArray payload;
        const char* frame;
        qint32 checksum;
    } cases[] = {
        { "abc", "5a 49 52 4f 52 41 5a 3a 03 00 00 00 62 78 01 00 61 62 63", 96354 },
        { QByteArray(), "5a 49 52 4f 52 41 5a 3a 00 00 00 00 00 00 00 00", 0 },
        { hex("ff"), "5a 49 52 4f 52 41 5a 3a 01 00 00 00 ff ff ff ff ff", -1 },
        { hex("80 01"), "5a 49 52 4f 52 41 5a 3a 02 00 00 00 81 f0 ff ff 80 01", -3967 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.payload).toStdString());
        EXPECT_EQ(DataFrame::checksum(c.payload), c.checksum);
        EXPECT_EQ(toHex(DataFrame(c.payload).toByteArray()), toHex(hex(c.frame)));
        QByteArray buffer = hex(c.frame);
        const DataFrame frame = DataFrame::readFrom(&buffer);
        EXPECT_FALSE(frame.isNull());
        EXPECT_EQ(frame.data(), c.payload);
        EXPECT_TRUE(buffer.isEmpty());
    }
    EXPECT_TRUE(DataFrame().isNull());
    EXPECT_FALSE(DataFrame(QByteArray()).isNull());
}

// The laned checksum equals the byte-by-byte one at every length around the
// lane width, including sign-extended bytes and wrap-around.
TEST(DataFrame, ChecksumMatchesTheSequentialDefinition)
{
    QByteArray data;
    quint32 seed = 12345;
    for (int length = 0; length <= 300; ++length) {
        EXPECT_EQ(DataFrame::checksum(data), referenceChecksum(data)) << length;
        seed = seed * 1103515245u + 12345u;
        data.append(char(seed >> 24));
    }
    const QByteArray big(100000, char(0x9c));
    EXPECT_EQ(DataFrame::checksum(big), referenceChecksum(big));
}

TEST(DataFrame, OneByteAtATime)
{
    const QByteArray stream = DataFrame("first").toByteArray() + DataFrame(QByteArray()).toByteArray()
        + DataFrame(QByteArray(1000, 'z')).toByteArray();
    LogCapture log;
    QByteArray buffer;
    QList<QByteArray> payloads;
    for (char byte : stream) {
        buffer.append(byte);
        for (;;) {
            const DataFrame frame = DataFrame::readFrom(&buffer);
            if (frame.isNull())
                break;
            payloads.append(frame.data());
        }
    }
    EXPECT_EQ(payloads, (QList<QByteArray> { "first", QByteArray(), QByteArray(1000, 'z') }));
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(DataFrame, IncompleteFrameWaits)
{
    const QByteArray frame = DataFrame("abc").toByteArray();
    QByteArray buffer = frame.left(frame.size() - 1);
    EXPECT_TRUE(DataFrame::readFrom(&buffer).isNull());
    EXPECT_EQ(buffer, frame.left(frame.size() - 1));
    // A partial header waits too.
    QByteArray partialHeader = frame.left(12);
    EXPECT_TRUE(DataFrame::readFrom(&partialHeader).isNull());
    EXPECT_EQ(partialHeader, frame.left(12));

    buffer.append(frame.right(1));
    const DataFrame whole = DataFrame::readFrom(&buffer);
    EXPECT_EQ(whole.data(), QByteArray("abc"));
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_TRUE(DataFrame::readFrom(&buffer).isNull());
}

TEST(DataFrame, BackToBackFrames)
{
    QByteArray buffer = DataFrame("one").toByteArray() + DataFrame("two").toByteArray();
    EXPECT_EQ(DataFrame::readFrom(&buffer).data(), QByteArray("one"));
    EXPECT_EQ(DataFrame::readFrom(&buffer).data(), QByteArray("two"));
    EXPECT_TRUE(DataFrame::readFrom(&buffer).isNull());
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(DataFrame, GarbageBeforeASignatureIsDroppedWithOneLine)
{
    LogCapture log;
    QByteArray buffer = hex("41 42") + DataFrame("abc").toByteArray();
    EXPECT_EQ(DataFrame::readFrom(&buffer).data(), QByteArray("abc"));
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { misplacedAt(2) });
    EXPECT_EQ(log.texts(), QStringList { misplacedAt(2) });
}

// Without a signature only the 7 bytes that could start one are kept, so a
// peer sending endless garbage cannot grow the receive buffer.
TEST(DataFrame, BufferWithoutSignatureKeepsOnlyAPossibleStart)
{
    LogCapture log;
    QByteArray zeros(100, '\0');
    EXPECT_TRUE(DataFrame::readFrom(&zeros).isNull());
    EXPECT_EQ(zeros, QByteArray(7, '\0'));

    QByteArray short3 = hex("01 02 03");
    EXPECT_TRUE(DataFrame::readFrom(&short3).isNull());
    EXPECT_EQ(short3, hex("01 02 03"));

    // A signature split across two reads is still found.
    QByteArray buffer = QByteArray(50, 'g') + QByteArray("ZIRORAZ");
    EXPECT_TRUE(DataFrame::readFrom(&buffer).isNull());
    EXPECT_EQ(buffer, QByteArray("ZIRORAZ"));
    EXPECT_TRUE(log.texts().isEmpty());
    buffer.append(DataFrame("abc").toByteArray().mid(7));
    EXPECT_EQ(DataFrame::readFrom(&buffer).data(), QByteArray("abc"));
    EXPECT_TRUE(buffer.isEmpty());

    // Garbage fed in pieces, then a frame: one line for the garbage kept.
    log.clear();
    QByteArray piecewise;
    for (int i = 0; i < 40; ++i) {
        piecewise.append('x');
        EXPECT_TRUE(DataFrame::readFrom(&piecewise).isNull());
        EXPECT_LE(piecewise.size(), 7);
    }
    piecewise.append(DataFrame("late").toByteArray());
    EXPECT_EQ(DataFrame::readFrom(&piecewise).data(), QByteArray("late"));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { misplacedAt(7) });
}

TEST(DataFrame, ImpossibleLengthSkipsTheSignatureAndGoesOn)
{
    for (qint32 bad : { DataFrame::DefaultMaxDataLength + 1, -1 }) {
        SCOPED_TRACE(bad);
        LogCapture log;
        QByteArray buffer = header(bad) + DataFrame("good").toByteArray();
        const DataFrame frame = DataFrame::readFrom(&buffer);
        EXPECT_EQ(frame.data(), QByteArray("good"));
        EXPECT_TRUE(buffer.isEmpty());
        // The rest of the bad header (8 bytes) lies before the next signature.
        EXPECT_EQ(log.texts(QtCriticalMsg),
            (QStringList { QStringLiteral("Invalid dataLength: %1").arg(bad), misplacedAt(8) }));
    }

    // A caller's lower limit holds for every header the call looks at, not
    // only for the first one.
    LogCapture log;
    QByteArray buffer = DataFrame("12345").toByteArray() + DataFrame("123456").toByteArray();
    EXPECT_TRUE(DataFrame::readFrom(&buffer, 4).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { QStringLiteral("Invalid dataLength: 5"), misplacedAt(13),
            QStringLiteral("Invalid dataLength: 6") }));
    log.clear();
    buffer = DataFrame("12345").toByteArray() + DataFrame("123").toByteArray();
    EXPECT_EQ(DataFrame::readFrom(&buffer, 4).data(), QByteArray("123"));

    // Many bad headers in one buffer: a loop, and nothing left behind.
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += header(-5);
    log.clear();
    EXPECT_TRUE(DataFrame::readFrom(&many).isNull());
    EXPECT_LE(many.size(), 7);
}

TEST(DataFrame, WrongChecksumDropsTheFrame)
{
    LogCapture log;
    QByteArray bad = header(3, 96355) + QByteArray("abc");
    QByteArray buffer = bad + DataFrame("next").toByteArray();
    EXPECT_TRUE(DataFrame::readFrom(&buffer).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { QStringLiteral("Wrong checksum: 96354 , while 96355 expected") });
    EXPECT_EQ(buffer, DataFrame("next").toByteArray());
    EXPECT_EQ(DataFrame::readFrom(&buffer).data(), QByteArray("next"));

    // The bad frame alone: consumed, nothing left.
    QByteArray alone = bad;
    EXPECT_TRUE(DataFrame::readFrom(&alone).isNull());
    EXPECT_TRUE(alone.isEmpty());
}

TEST(DataFrame, LengthLimitIsInclusive)
{
    const QByteArray payload(DataFrame::DefaultMaxDataLength, 'm');
    QByteArray buffer = DataFrame(payload).toByteArray();
    ASSERT_EQ(buffer.size(), DataFrame::maxBufferSize());
    // One byte short: waits, within the bound a caller may hold.
    QByteArray partial = buffer.left(buffer.size() - 1);
    EXPECT_TRUE(DataFrame::readFrom(&partial).isNull());
    EXPECT_EQ(partial.size(), DataFrame::maxBufferSize() - 1);

    const DataFrame frame = DataFrame::readFrom(&buffer);
    EXPECT_FALSE(frame.isNull());
    EXPECT_EQ(frame.data().size(), DataFrame::DefaultMaxDataLength);
    EXPECT_TRUE(frame.data() == payload);
    EXPECT_TRUE(buffer.isEmpty());
}

} // namespace
