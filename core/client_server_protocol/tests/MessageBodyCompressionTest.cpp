#include "impl/MessageBodyCompression.h"
#include "NetworkMessage.h"
#include "ServerErrorEvent.h"

#include "LogCapture.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>

using client_server_protocol::NetworkMessage;
using client_server_protocol_impl::MessageBodyCompression;
using Status = MessageBodyCompression::Status;

namespace {

// The compressed form of `length` zero bytes with a header announcing
// `announced`, deflated in slices so that the plain bytes never exist in
// memory: a decompression bomb.
QByteArray zeroBomb(qint64 length, quint32 announced)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(announced, out.data());
    z_stream stream {};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) {
        return QByteArray();
    }
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 left = length;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 slice = std::min<qint64>(left, zeros.size());
        left -= slice;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(slice);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            out.append(chunk.constData(), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

QByteArray withHeader(QByteArray compressed, quint32 announced)
{
    qToBigEndian(announced, compressed.data());
    return compressed;
}

// Peak resident memory of this process since the last reset, in bytes, or -1
// where /proc does not offer it.
qint64 peakResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QRegularExpressionMatch match
        = QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

bool resetPeakResident()
{
    QFile clearRefs("/proc/self/clear_refs");
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

// The writer keeps its deflate state between messages; what it writes must
// still be what a fresh state writes, message after message.
TEST(MessageBodyCompressionTest, WritesWhatQCompressWrites)
{
    // Incompressible bytes take deflate's stored blocks.
    QByteArray random(100 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    const QList<QByteArray> bodies = { QByteArray(), QByteArray("a"), QByteArray(257, 't'), random,
        QByteArray(1024 * 1024, '\0'), QByteArray(300, 'x') };
    for (const QByteArray& body : bodies) {
        const QByteArray compressed = MessageBodyCompression::compress(body);
        EXPECT_EQ(compressed, qCompress(body, -1)) << body.size();
        const MessageBodyCompression::Result back
            = MessageBodyCompression::decompress(compressed, NetworkMessage::MaxDecompressedBodySize);
        EXPECT_EQ(back.status, Status::Ok);
        EXPECT_EQ(back.data, body);
    }
}

TEST(MessageBodyCompressionTest, InflatesUpToTheLimitAndNoFurther)
{
    const qint64 limit = 1000;
    struct Case
    {
        const char* name;
        QByteArray compressed;
        Status status;
        qsizetype size;
    };
    const QByteArray exact(limit, 'a');
    const QList<Case> cases = {
        { "exactly the limit", qCompress(exact), Status::Ok, limit },
        { "one byte more", withHeader(qCompress(exact + 'a'), quint32(limit)), Status::TooBig, 0 },
        { "announced over the limit", zeroBomb(10, quint32(limit + 1)), Status::AnnouncedTooBig, 0 },
        // Longer than announced is accepted, as qUncompress does, within the limit.
        { "more than announced", withHeader(qCompress(QByteArray(700, 'b')), 10), Status::Ok, 700 },
        { "bomb with a modest header", zeroBomb(64 * 1024 * 1024, 100), Status::TooBig, 0 },
        { "empty body", qCompress(QByteArray()), Status::Ok, 0 },
        { "truncated", qCompress(exact).chopped(3), Status::Corrupted, 0 },
        { "no header", QByteArray("\x00\x01", 2), Status::Corrupted, 0 },
    };
    for (const Case& c : cases) {
        const MessageBodyCompression::Result result = MessageBodyCompression::decompress(c.compressed, limit);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.data.size(), c.size) << c.name;
    }
    EXPECT_EQ(MessageBodyCompression::decompress(qCompress(exact), limit).data, exact);
}

// About a megabyte announcing 100 bytes and inflating to 256 MiB are
// refused once the output reaches the limit, holding no more than the limit
// in memory on the way.
TEST(MessageBodyCompressionTest, BombIsRefusedWithBoundedMemory)
{
    const QByteArray bomb = QByteArray::fromHex("007f"
                                                "4600")
        + zeroBomb(256LL * 1024 * 1024, 100);
    ASSERT_LT(bomb.size(), 2 * 1024 * 1024);

    const bool canMeasure = resetPeakResident();
    const qint64 before = peakResidentBytes();
    LogCapture log;
    EXPECT_EQ(NetworkMessage::createFromByteArray(bomb), nullptr);
    const qint64 after = peakResidentBytes();
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { "Compressed body inflates beyond the limit of 8388608 bytes" });
    if (!canMeasure || before < 0 || after < 0) {
        GTEST_SKIP() << "peak memory cannot be measured here";
    }
    // The limit and the sanitizer's shadow of it; inflating the whole stream
    // would take 256 MiB.
    EXPECT_LT(after - before, 2 * NetworkMessage::MaxDecompressedBodySize);
}
