#include "impl/TcpInputBuffer.h"
#include "QtPrinters.h"
#include "serialization/DataFrame.h"

#include <QtEndian>

#include <algorithm>

#include <gtest/gtest.h>

using tcp_connection_impl::TcpInputBuffer;

namespace {

QByteArray frameOf(const QByteArray& payload)
{
    return DataFrame(payload).toByteArray();
}

// A frame header announcing `length` bytes, with a checksum that matches
// nothing.
QByteArray headerAnnouncing(qint32 length)
{
    QByteArray header = DataFrame::signature().toByteArray();
    char field[4];
    qToLittleEndian(length, field);
    header.append(field, 4);
    header.append(4, '\0');
    return header;
}

QByteArray damaged(const QByteArray& frame)
{
    QByteArray copy = frame;
    copy[copy.size() - 1] = char(copy.at(copy.size() - 1) ^ 0x55);
    return copy;
}

QList<QByteArray> bytesOneByOne(const QByteArray& bytes)
{
    QList<QByteArray> chunks;
    for (char c : bytes)
        chunks.append(QByteArray(1, c));
    return chunks;
}

struct StreamCase
{
    const char* name;
    QList<QByteArray> reads;
    QList<QByteArray> payloads;
};

} // namespace

TEST(TcpInputBuffer, CutsFramesWhateverTheReads)
{
    const QByteArray a = "first payload";
    const QByteArray b = "second";
    const StreamCase cases[] = {
        { "two frames in one read", { frameOf(a) + frameOf(b) }, { a, b } },
        { "a frame split into single bytes", bytesOneByOne(frameOf(a)), { a } },
        { "garbage in front of a frame", { QByteArray("GET / HTTP/1.1\r\n") + frameOf(a) }, { a } },
        // The frame reader answers null for the damaged frame although the
        // good one is already there: reading must go on.
        { "a damaged frame, then a good one, in one read", { damaged(frameOf(a)) + frameOf(b) }, { b } },
        { "an oversized length, then a good frame", { headerAnnouncing(8388609) + frameOf(b) }, { b } },
        { "a negative length, then a good frame", { headerAnnouncing(-1) + frameOf(b) }, { b } },
        { "a signature split over two reads", { "xxZIRO", frameOf(a).mid(4) }, { a } },
        { "an empty payload", { frameOf(QByteArray()) }, { QByteArray() } },
    };
    for (const StreamCase& c : cases) {
        TcpInputBuffer buffer;
        QList<QByteArray> payloads;
        for (const QByteArray& read : c.reads)
            payloads += buffer.append(read);
        EXPECT_EQ(payloads, c.payloads) << c.name;
        EXPECT_FALSE(buffer.overflowed()) << c.name;
        EXPECT_EQ(buffer.size(), 0) << c.name;
    }
}

TEST(TcpInputBuffer, KeepsOnlyWhatMayStartASignature)
{
    TcpInputBuffer buffer;
    const QByteArray garbage(1 << 20, 'x');
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(buffer.append(garbage).isEmpty());
        EXPECT_LE(buffer.size(), DataFrame::SignatureSize - 1);
    }
    EXPECT_FALSE(buffer.overflowed());
}

TEST(TcpInputBuffer, OverflowsAfterMoreThanOneFrameOfBytesWithoutAFrame)
{
    TcpInputBuffer buffer;
    const QByteArray garbage(1 << 20, 'x');
    qint64 sent = 0;
    while (sent + garbage.size() <= TcpInputBuffer::MaxUnframedBytes) {
        buffer.append(garbage);
        sent += garbage.size();
        ASSERT_FALSE(buffer.overflowed()) << sent;
    }
    buffer.append(garbage);
    EXPECT_TRUE(buffer.overflowed());
    EXPECT_EQ(buffer.size(), 0);
    // Nothing is taken any more, not even a good frame.
    EXPECT_TRUE(buffer.append(frameOf("late")).isEmpty());
    buffer.clear();
    EXPECT_FALSE(buffer.overflowed());
}

TEST(TcpInputBuffer, AnOversizedFrameOverflowsWhileTheLargestFrameDoesNot)
{
    // The largest frame a peer may send, in reads of 1 MiB, arrives whole.
    const QByteArray largest(TcpInputBuffer::MaxPayloadSize, 'p');
    const QByteArray frame = frameOf(largest);
    TcpInputBuffer buffer;
    QList<QByteArray> payloads;
    for (qsizetype offset = 0; offset < frame.size(); offset += 1 << 20)
        payloads += buffer.append(frame.mid(offset, 1 << 20));
    ASSERT_EQ(payloads.size(), 1);
    EXPECT_EQ(payloads.first().size(), largest.size());
    EXPECT_FALSE(buffer.overflowed());

    // One byte more is refused by the frame reader; its payload is garbage
    // that ends the stream.
    TcpInputBuffer refusing;
    refusing.append(headerAnnouncing(TcpInputBuffer::MaxPayloadSize + 1));
    for (qsizetype sent = 0; sent <= TcpInputBuffer::MaxPayloadSize; sent += 1 << 20)
        refusing.append(QByteArray(1 << 20, 'p'));
    EXPECT_TRUE(refusing.overflowed());
}

// The limit holds for bytes without a frame, not for the stream: good frames
// in a row, far more than one limit's worth, pass; the count of unframed bytes
// starts again behind every good frame, and the bytes that follow a frame in
// the same read are the first ones counted.
TEST(TcpInputBuffer, TheUnframedCountStartsAgainBehindEveryGoodFrame)
{
    const qint64 limit = TcpInputBuffer::MaxUnframedBytes;
    // Garbage in reads of at most 1 MiB.
    const auto sendGarbage = [](TcpInputBuffer& buffer, qint64 count) {
        for (qint64 sent = 0; sent < count; sent += 1 << 20)
            EXPECT_TRUE(
                buffer.append(QByteArray(int(std::min<qint64>(1 << 20, count - sent)), 'x')).isEmpty());
    };

    TcpInputBuffer buffer;
    const QByteArray half(TcpInputBuffer::MaxPayloadSize / 2, 'p');
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> payloads = buffer.append(frameOf(half));
        ASSERT_EQ(payloads.size(), 1) << i;
        EXPECT_EQ(payloads.first().size(), half.size());
        ASSERT_FALSE(buffer.overflowed()) << i;
    }
    // Up to the limit twice over, a frame between.
    sendGarbage(buffer, limit);
    ASSERT_FALSE(buffer.overflowed());
    EXPECT_EQ(buffer.append(frameOf("between")), QList<QByteArray> { "between" });
    sendGarbage(buffer, limit);
    ASSERT_FALSE(buffer.overflowed());
    // One byte over it.
    buffer.append("x");
    EXPECT_TRUE(buffer.overflowed());

    // A frame and more than the limit behind it in one read: the frame is
    // taken and the rest counted.
    TcpInputBuffer oneRead;
    EXPECT_EQ(oneRead.append(frameOf("first") + QByteArray(limit + 1, 'x')), QList<QByteArray> { "first" });
    EXPECT_TRUE(oneRead.overflowed());
    TcpInputBuffer justUnder;
    EXPECT_EQ(justUnder.append(frameOf("first") + QByteArray(limit, 'x')), QList<QByteArray> { "first" });
    EXPECT_FALSE(justUnder.overflowed());
}
