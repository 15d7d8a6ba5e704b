// A connection's output as the byte arrays it was given: every byte leaves
// once and in order however the socket cuts the writes, a write that must
// be repeated finds the bytes it began with, and the queue holds the arrays
// it was given, not copies.
#include "impl/OutputQueue.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

using tcp_connection_impl::OutputQueue;

namespace {

QByteArray numbered(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed * 13) & 0xFF);
    return bytes;
}

TEST(OutputQueue, GivesEveryByteOnceInOrderHoweverTheWritesAreCut)
{
    struct Case
    {
        const char* name;
        int minPiece;
        int maxPiece;
    };
    const Case cases[] = {
        { "small frames", 1, 300 },
        { "around the direct size", OutputQueue::DirectBytes - 50, OutputQueue::DirectBytes + 50 },
        { "large frames", 16 << 10, 100 << 10 },
        { "mixed", 1, 64 << 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRandomGenerator random(42);
        OutputQueue queue;
        QList<QByteArray> given;
        QByteArray expected;
        QByteArray written;
        for (int round = 0; round < 200; ++round) {
            // New pieces arrive between writes, as turns do.
            for (int n = int(random.bounded(4)); n > 0; --n) {
                const QByteArray piece = numbered(random.bounded(c.minPiece, c.maxPiece + 1), round + n);
                queue.append(piece);
                given.append(piece);
                expected += piece;
            }
            ASSERT_EQ(queue.size(), expected.size() - written.size());
            if (queue.isEmpty())
                continue;
            qint64 size = 0;
            const char* bytes = queue.next(&size);
            ASSERT_GT(size, 0);
            ASSERT_LE(size, queue.size());
            const QByteArray offered(bytes, size);
            // A socket that takes nothing now: the repeated write must start
            // with the same bytes and be no shorter, also after more came.
            if (random.bounded(4) == 0) {
                const QByteArray more = numbered(random.bounded(c.minPiece, c.maxPiece + 1), round);
                queue.append(more);
                given.append(more);
                expected += more;
                qint64 againSize = 0;
                const char* again = queue.next(&againSize);
                ASSERT_GE(againSize, size);
                ASSERT_EQ(QByteArray(again, size), offered);
            }
            const qint64 taken = qint64(random.bounded(quint32(size))) + 1;
            written += offered.left(taken);
            queue.consume(taken);
            // What waits is held as given.
            for (const QByteArray& piece : queue.pieces()) {
                ASSERT_TRUE(std::any_of(given.cbegin(), given.cend(),
                    [&](const QByteArray& original) { return original.constData() == piece.constData(); }));
            }
        }
        while (!queue.isEmpty()) {
            qint64 size = 0;
            const char* bytes = queue.next(&size);
            written.append(bytes, size);
            queue.consume(size);
        }
        EXPECT_TRUE(queue.pieces().isEmpty());
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << "bytes lost, repeated or reordered";
    }
}

// Many small frames leave in writes of the gathering size, not one each; a
// large front frame is written from where it lies.
TEST(OutputQueue, GathersSmallFramesAndWritesLargeOnesInPlace)
{
    OutputQueue queue;
    for (int i = 0; i < 1000; ++i)
        queue.append(numbered(100, i));
    qint64 size = 0;
    queue.next(&size);
    EXPECT_EQ(size, OutputQueue::GatherBytes);

    OutputQueue large;
    const QByteArray frame = numbered(1 << 20, 1);
    large.append(frame);
    large.append(numbered(10, 2));
    large.consume(1000);
    const char* bytes = large.next(&size);
    EXPECT_EQ(bytes, frame.constData() + 1000);
    EXPECT_EQ(size, frame.size() - 1000);
}

} // namespace
