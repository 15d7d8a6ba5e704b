#include "impl/FrameInBuffer.h"
#include "impl/ClientConnection.h"
#include "serialization/DataFrame.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using halvet_server_control_executor_impl::ClientConnection;
using halvet_server_control_executor_impl::FrameInBuffer;

namespace {

QByteArray frame(const QByteArray& payload)
{
    return DataFrame(payload).toByteArray();
}

QList<QByteArray> takeAll(FrameInBuffer* buffer)
{
    QList<QByteArray> payloads;
    QByteArray payload;
    while (buffer->takePayload(&payload))
        payloads.append(payload);
    return payloads;
}

} // namespace

// Frames come out whole and in order however the bytes are cut into reads.
TEST(FrameInBufferTest, FramesComeOutWholeAndInOrder)
{
    const QByteArray stream = frame("first") + frame(QByteArray()) + frame("third");
    for (const qsizetype readSize : { qsizetype(1), qsizetype(5), qsizetype(17), stream.size() }) {
        SCOPED_TRACE(readSize);
        FrameInBuffer buffer;
        QList<QByteArray> payloads;
        for (qsizetype at = 0; at < stream.size(); at += readSize) {
            buffer.append(stream.mid(at, readSize));
            payloads += takeAll(&buffer);
        }
        EXPECT_EQ(payloads, (QList<QByteArray> { "first", QByteArray(), "third" }));
        EXPECT_EQ(buffer.size(), 0);
        EXPECT_FALSE(buffer.isOverflowed());
    }
}

// A good frame behind a damaged one and behind garbage comes out in the same
// call, without waiting for more bytes.
TEST(FrameInBufferTest, GoodFrameBehindDamageIsNotHeldBack)
{
    LogCapture log;
    QByteArray damaged = frame("damaged");
    damaged[damaged.size() - 1] = 'D';
    FrameInBuffer buffer;
    buffer.append(QByteArray("garbage") + damaged + frame("good"));
    QByteArray payload;
    ASSERT_TRUE(buffer.takePayload(&payload));
    EXPECT_EQ(payload, QByteArray("good"));
    EXPECT_FALSE(buffer.takePayload(&payload));
    EXPECT_EQ(log.texts(QtCriticalMsg).size(), 2); // the garbage and the checksum
}

// More than one largest frame without a frame is too much; a stream of
// largest frames back to back never is.
TEST(FrameInBufferTest, OverflowsOnlyWithoutFrames)
{
    LogCapture log;
    const qint64 limit = FrameInBuffer::MaxBytesWithoutFrame;
    EXPECT_EQ(limit, 16 + 8388608);

    FrameInBuffer garbage;
    const QByteArray chunk(64 * 1024, 'g');
    qint64 appended = 0;
    while (appended + chunk.size() <= limit) {
        garbage.append(chunk);
        appended += chunk.size();
        EXPECT_TRUE(takeAll(&garbage).isEmpty());
    }
    EXPECT_FALSE(garbage.isOverflowed());
    // Garbage without a signature is not even kept.
    EXPECT_LT(garbage.size(), DataFrame::SignatureSize);
    garbage.append(QByteArray(limit - appended + 1, 'g'));
    EXPECT_TRUE(takeAll(&garbage).isEmpty());
    EXPECT_TRUE(garbage.isOverflowed());
    garbage.clear();
    EXPECT_FALSE(garbage.isOverflowed());

    // Two largest frames, and the start of a third, arriving in reads that
    // straddle their boundaries.
    const QByteArray big = frame(QByteArray(FrameInBuffer::MaxPayloadSize, 'b'));
    const QByteArray stream = big + big + big.left(1000);
    FrameInBuffer frames;
    int count = 0;
    for (qsizetype at = 0; at < stream.size(); at += 1000000) {
        frames.append(stream.mid(at, 1000000));
        count += takeAll(&frames).size();
        EXPECT_FALSE(frames.isOverflowed()) << at;
        EXPECT_LE(frames.size(), limit);
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(frames.size(), 1000);

    // A frame announcing more than the largest payload is refused.
    FrameInBuffer tooLong;
    QByteArray header = frame(QByteArray());
    header[8] = char(0x01);
    header[9] = char(0x00);
    header[10] = char(0x80);
    header[11] = char(0x00); // 8388609
    tooLong.append(header);
    EXPECT_TRUE(takeAll(&tooLong).isEmpty());
    EXPECT_TRUE(log.texts(QtCriticalMsg).contains(QStringLiteral("Invalid dataLength: 8388609")));
}

// The delay drawn for a reconnection: 1 to 5 seconds, the 32-bit range cut
// into five equal parts.
TEST(ClientConnectionTest, ReconnectionDelayCoversOneToFiveSeconds)
{
    struct Case
    {
        quint32 random;
        int seconds;
    };
    const QList<Case> cases = {
        { 0u, 1 },
        { 858993459u, 1 }, // the last draw of the first fifth
        { 858993460u, 2 },
        { 1717986918u, 2 },
        { 1717986919u, 3 },
        { 2147483648u, 3 },
        { 2576980377u, 3 },
        { 2576980378u, 4 },
        { 3435973836u, 4 },
        { 3435973837u, 5 },
        { 4294967295u, 5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientConnection::reconnectionDelaySeconds(c.random), c.seconds) << c.random;
}
