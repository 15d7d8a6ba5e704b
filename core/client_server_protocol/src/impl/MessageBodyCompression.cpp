#include "impl/MessageBodyCompression.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace client_server_protocol_impl {

namespace {

constexpr qsizetype kHeaderSize = 4;
// deflate cannot do better than about 1032:1, so no stream can inflate to
// more than this many times its size; it bounds the first allocation when the
// header announces more than the input can hold.
constexpr qint64 kMaxInflateRatio = 1032;
constexpr qint64 kMinFirstAllocation = 4096;

// Ends the inflate state on every way out.
class Inflater
{
public:
    Inflater() { m_ok = inflateInit(&m_stream) == Z_OK; }
    ~Inflater()
    {
        if (m_ok) {
            inflateEnd(&m_stream);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool isOk() const { return m_ok; }
    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream {};
    bool m_ok = false;
};

// zlib's deflate state is about 256 KiB. Allocating and freeing it for every
// message makes the C library grow and trim its heap each time, which costs
// far more than compressing a text message; each thread keeps one state and
// resets it instead. Reset and a single finishing call give exactly the bytes
// that a fresh state (qCompress) gives.
class Deflater
{
public:
    Deflater() { m_ok = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater()
    {
        if (m_ok) {
            deflateEnd(&m_stream);
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The zlib stream of `body`, after the 4-byte big-endian length; a null
    // array when zlib fails.
    QByteArray compress(const QByteArray& body)
    {
        if (!m_ok || body.size() > qsizetype(std::numeric_limits<uInt>::max())
            || deflateReset(&m_stream) != Z_OK) {
            return QByteArray();
        }
        const uLong bound = deflateBound(&m_stream, uLong(body.size()));
        QByteArray out(kHeaderSize + qsizetype(bound), Qt::Uninitialized);
        qToBigEndian(quint32(body.size()), out.data());
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
        m_stream.avail_in = uInt(body.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data()) + kHeaderSize;
        m_stream.avail_out = uInt(bound);
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END) {
            return QByteArray();
        }
        out.truncate(kHeaderSize + qsizetype(m_stream.total_out));
        return out;
    }

private:
    z_stream m_stream {};
    bool m_ok = false;
};

MessageBodyCompression::Result corrupted(quint32 announcedLength, const QString& errorText)
{
    MessageBodyCompression::Result result;
    result.status = MessageBodyCompression::Status::Corrupted;
    result.announcedLength = announcedLength;
    result.errorText = errorText;
    return result;
}

} // namespace

QByteArray MessageBodyCompression::compress(const QByteArray& body)
{
    if (!body.isEmpty()) {
        thread_local Deflater deflater;
        const QByteArray compressed = deflater.compress(body);
        if (!compressed.isNull()) {
            return compressed;
        }
    }
    return qCompress(body, -1);
}

MessageBodyCompression::Result MessageBodyCompression::decompress(
    const QByteArray& compressed, qint64 maxLength)
{
    if (compressed.size() < kHeaderSize) {
        return corrupted(0, QStringLiteral("shorter than its length header"));
    }
    const quint32 announced = qFromBigEndian<quint32>(compressed.constData());
    if (qint64(announced) > maxLength) {
        Result result;
        result.status = Status::AnnouncedTooBig;
        result.announcedLength = announced;
        return result;
    }
    if (compressed.size() == kHeaderSize && announced == 0) {
        // What qCompress writes for an empty body.
        Result result;
        result.status = Status::Ok;
        return result;
    }

    Inflater inflater;
    if (!inflater.isOk()) {
        return corrupted(announced, QStringLiteral("cannot start inflating"));
    }
    z_stream& stream = inflater.stream();
    const auto* input = reinterpret_cast<const Bytef*>(compressed.constData()) + kHeaderSize;
    qint64 inputLeft = compressed.size() - kHeaderSize;

    // The first buffer takes what the header announces (honest peers are
    // done in one allocation), but no more than the input can inflate to.
    const qint64 inputBound = inputLeft * kMaxInflateRatio + kMinFirstAllocation;
    qint64 firstSize = std::min({ qint64(announced), inputBound, maxLength });
    firstSize = std::max(firstSize, std::min(kMinFirstAllocation, maxLength));
    // A stream longer than announced goes on into further buffers, each twice
    // the size of the last: nothing is reallocated or copied on the way, so a
    // refused stream has never held more than maxLength bytes.
    QList<QByteArray> buffers { QByteArray(qsizetype(firstSize), Qt::Uninitialized) };
    qint64 filled = 0; // bytes in the last buffer
    qint64 produced = 0; // bytes in all buffers
    // Once the buffers hold maxLength bytes, inflating goes on into this one
    // byte: anything landing there means the stream is longer than allowed.
    Bytef overflowProbe[1];

    for (;;) {
        if (filled == buffers.last().size() && produced < maxLength) {
            const qint64 next = std::min(maxLength - produced, qint64(buffers.last().size()) * 2);
            buffers.append(QByteArray(qsizetype(next), Qt::Uninitialized));
            filled = 0;
        }
        QByteArray& buffer = buffers.last();
        // zlib counts in uInt: feed large inputs and outputs in slices.
        constexpr qint64 kSlice = std::numeric_limits<uInt>::max();
        const uInt inSlice = uInt(std::min(inputLeft, kSlice));
        const bool isProbing = filled == buffer.size();
        const uInt outSlice = isProbing ? 1 : uInt(std::min(qint64(buffer.size()) - filled, kSlice));
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = inSlice;
        stream.next_out = isProbing ? overflowProbe : reinterpret_cast<Bytef*>(buffer.data()) + filled;
        stream.avail_out = outSlice;

        const int status = inflate(&stream, Z_NO_FLUSH);
        const qint64 consumed = inSlice - stream.avail_in;
        input += consumed;
        inputLeft -= consumed;
        if (isProbing && stream.avail_out == 0) {
            Result result;
            result.status = Status::TooBig;
            result.announcedLength = announced;
            return result;
        }
        const qint64 written = outSlice - stream.avail_out;
        if (!isProbing) {
            filled += written;
            produced += written;
        }

        if (status == Z_STREAM_END) {
            buffer.truncate(qsizetype(filled));
            Result result;
            result.status = Status::Ok;
            result.announcedLength = announced;
            if (buffers.size() == 1) {
                result.data = buffer;
            } else {
                result.data.reserve(qsizetype(produced));
                for (const QByteArray& part : std::as_const(buffers)) {
                    result.data.append(part);
                }
            }
            return result;
        }
        if (status == Z_OK || status == Z_BUF_ERROR) {
            if (stream.avail_out > 0 && inputLeft == 0) {
                return corrupted(announced, QStringLiteral("the zlib stream is truncated"));
            }
            continue;
        }
        return corrupted(announced,
            QStringLiteral("zlib error %1: %2")
                .arg(status)
                .arg(QString::fromLatin1(stream.msg != nullptr ? stream.msg : "")));
    }
}

} // namespace client_server_protocol_impl
