#include "impl/HttpContentMultipartFormBodyReader.h"

#include "HttpRequestData.h"

#include <QTemporaryFile>

#include <cstring>

namespace http_server_core_impl {

namespace {

// A temporary file in the system's temporary folder, removed when the object
// is deleted, that always opens for reading and writing without the
// framework's buffering: its writes go straight to the file.
class UnbufferedTemporaryFile : public QTemporaryFile
{
public:
    bool open(OpenMode) override
    {
        return QTemporaryFile::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
};

bool startsWith(const char* data, qint64 size, const QByteArray& prefix)
{
    return size >= prefix.size() && std::memcmp(data, prefix.constData(), prefix.size()) == 0;
}

// Whether data (of size bytes) is a proper beginning of text.
bool isPrefixOf(const char* data, qint64 size, const QByteArray& text)
{
    return size < text.size() && std::memcmp(data, text.constData(), size) == 0;
}

} // namespace

MultipartFormDelimiters::MultipartFormDelimiters(const QByteArray& b)
    : boundary(b)
    , openingLine("--" + b + "\r\n")
    , delimiterStart("\r\n--" + b)
    , partDelimiter("\r\n--" + b + "\r\n")
    , closingDelimiter("\r\n--" + b + "--\r\n")
{
}

qint64 SocketLookAhead::peekInto(QIODevice* device, char* destination, qint64 n)
{
    if (m_position + n < m_filled) {
        std::memcpy(destination, m_window.constData() + m_position, n);
        return n;
    }
    if (!commit(device)) {
        return -1;
    }
    const qint64 size = std::max(n, m_nextWindow);
    if (m_window.size() < size) {
        m_window.resize(size);
    }
    const qint64 peeked = device->peek(m_window.data(), size);
    if (peeked < 0) {
        m_filled = 0;
        return -1;
    }
    m_filled = peeked;
    m_nextWindow = std::min(WindowBytes, m_nextWindow * 2);
    const qint64 count = std::min(n, m_filled);
    std::memcpy(destination, m_window.constData(), count);
    return count;
}

qint64 SocketLookAhead::advance(QIODevice* device, qint64 n)
{
    m_position += n;
    if (m_position >= m_filled) {
        // Counting bytes the window never held would skip unseen input.
        const bool overrun = m_position > m_filled;
        if (!commit(device) || overrun) {
            return -1;
        }
    }
    return n;
}

bool SocketLookAhead::commit(QIODevice* device)
{
    // The rest of the window is still in the device and is peeked again.
    const qint64 consumed = m_position;
    m_position = 0;
    m_filled = 0;
    return consumed == 0 || device->skip(consumed) == consumed;
}

PartContentWriter::PartContentWriter()
    : m_file(new UnbufferedTemporaryFile())
{
    if (!m_file->open(QIODevice::ReadWrite)) {
        m_file.reset();
    }
}

PartContentWriter::~PartContentWriter() = default;

bool PartContentWriter::put(const char* data, qint64 size)
{
    if (!m_file) {
        return false;
    }
    while (size > 0) {
        const qint64 count = std::min(size, BufferBytes - m_buffer.size());
        m_buffer.append(data, count);
        data += count;
        size -= count;
        if (m_buffer.size() == BufferBytes && !flush()) {
            return false;
        }
    }
    return true;
}

bool PartContentWriter::flush()
{
    qint64 written = 0;
    bool ok = true;
    while (ok && written < m_buffer.size()) {
        const qint64 count = m_file->write(m_buffer.constData() + written, m_buffer.size() - written);
        ok = count > 0;
        written += std::max<qint64>(count, 0);
    }
    // Keeps its capacity for the next bytes.
    m_buffer.resize(0);
    return ok;
}

QSharedPointer<QFile> PartContentWriter::takeFile()
{
    if (!m_file || !flush()) {
        return {};
    }
    m_buffer = QByteArray();
    return std::exchange(m_file, {});
}

HttpContentMultipartFormBodyPartBuffer::HttpContentMultipartFormBodyPartBuffer(
    const MultipartFormDelimiters& delimiters, qint64 byteBudget)
    : m_delimiters(delimiters)
    , m_byteBudget(byteBudget)
    , m_window(delimiters.closingDelimiter.size(), '\0')
{
}

HttpContentMultipartFormBodyPartBuffer::Candidate HttpContentMultipartFormBodyPartBuffer::classify(
    qint64 windowSize) const
{
    const char* window = m_window.constData();
    const QByteArray& start = m_delimiters.delimiterStart;
    const qint64 compared = std::min<qint64>(windowSize, start.size());
    if (std::memcmp(window, start.constData(), compared) != 0) {
        return Candidate::Content;
    }
    if (windowSize < start.size()) {
        return Candidate::Wait;
    }
    const char* rest = window + start.size();
    const qint64 restSize = windowSize - start.size();
    static const QByteArray partEnd("\r\n");
    static const QByteArray lastPartEnd("--\r\n");
    if (startsWith(rest, restSize, partEnd)) {
        return Candidate::PartEnd;
    }
    if (startsWith(rest, restSize, lastPartEnd)) {
        return Candidate::LastPartEnd;
    }
    if (isPrefixOf(rest, restSize, partEnd) || isPrefixOf(rest, restSize, lastPartEnd)) {
        return Candidate::Wait;
    }
    // The boundary followed by other bytes: no delimiter, so content.
    return Candidate::Content;
}

HttpContentReadStatus HttpContentMultipartFormBodyPartBuffer::read(QIODevice* device)
{
    if (!device->isReadable()) {
        return HttpContentReadStatus::Malformed;
    }
    if (m_finished) {
        return HttpContentReadStatus::Ok;
    }
    for (;;) {
        char c;
        const qint64 peeked = m_lookAhead.peekInto(device, &c, 1);
        if (peeked < 0) {
            return HttpContentReadStatus::Malformed;
        }
        if (peeked == 0) {
            return HttpContentReadStatus::Ok;
        }
        qint64 contentBytes = 0;
        if (c == '\r') {
            const qint64 windowSize = m_lookAhead.peekInto(device, m_window.data(), m_window.size());
            if (windowSize < 1) {
                return HttpContentReadStatus::Malformed;
            }
            const Candidate candidate = classify(windowSize);
            if (candidate == Candidate::Wait) {
                return HttpContentReadStatus::Ok;
            }
            if (candidate != Candidate::Content) {
                const qint64 length = candidate == Candidate::PartEnd ? m_delimiters.partDelimiter.size()
                                                                      : m_delimiters.closingDelimiter.size();
                if (m_consumed + length > m_byteBudget) {
                    return HttpContentReadStatus::TooLarge;
                }
                if (m_lookAhead.advance(device, length) != length || !m_lookAhead.commit(device)) {
                    return HttpContentReadStatus::Malformed;
                }
                m_consumed += length;
                m_finished = true;
                m_lastPart = candidate == Candidate::LastPartEnd;
                return HttpContentReadStatus::Ok;
            }
            contentBytes = 1;
        } else {
            // Every byte up to the next CR is content: one copy for the run.
            const char* pending = m_lookAhead.pending();
            const void* cr = std::memchr(pending, '\r', m_lookAhead.pendingSize());
            contentBytes = cr ? static_cast<const char*>(cr) - pending : m_lookAhead.pendingSize();
        }
        if (m_consumed + contentBytes > m_byteBudget) {
            return HttpContentReadStatus::TooLarge;
        }
        if (!m_contentWriter.put(m_lookAhead.pending(), contentBytes)
            || m_lookAhead.advance(device, contentBytes) != contentBytes) {
            return HttpContentReadStatus::Malformed;
        }
        m_consumed += contentBytes;
    }
}

QSharedPointer<QFile> HttpContentMultipartFormBodyPartBuffer::takeContentFile()
{
    QSharedPointer<QFile> file = m_contentWriter.takeFile();
    if (file && !file->seek(0)) {
        return {};
    }
    return file;
}

HttpContentMultipartFormBodyPartReader::HttpContentMultipartFormBodyPartReader(
    const MultipartFormDelimiters& delimiters, qint64 byteBudget)
    : m_delimiters(delimiters)
    , m_byteBudget(byteBudget)
{
    reset(byteBudget);
}

void HttpContentMultipartFormBodyPartReader::reset(qint64 byteBudget)
{
    m_byteBudget = byteBudget;
    m_partBuffer.reset();
    m_partHeaders = HttpHeaders();
    m_headerBytes = 0;
    m_contentBytes = 0;
    m_finished = false;
    m_lastPart = false;
    m_headersReader = std::make_unique<HttpContentHeadersReader>();
}

qint64 HttpContentMultipartFormBodyPartReader::consumedBytes() const
{
    const qint64 headerBytes = m_headersReader ? m_headersReader->totalSize() : m_headerBytes;
    return headerBytes + (m_partBuffer ? m_partBuffer->consumedBytes() : m_contentBytes);
}

HttpContentReadStatus HttpContentMultipartFormBodyPartReader::read(QIODevice* device)
{
    if (!device->isReadable()) {
        return HttpContentReadStatus::Malformed;
    }
    if (m_finished) {
        return HttpContentReadStatus::Ok;
    }
    if (m_headersReader) {
        const HttpContentReadStatus status = m_headersReader->read(device);
        // Header lines over their bound make a malformed part, not a body
        // over its size.
        if (status != HttpContentReadStatus::Ok) {
            return HttpContentReadStatus::Malformed;
        }
        if (m_headersReader->totalSize() > m_byteBudget) {
            return HttpContentReadStatus::TooLarge;
        }
        if (!m_headersReader->isFinished()) {
            return HttpContentReadStatus::Ok;
        }
        m_partHeaders = m_headersReader->takeHeaders();
        m_headerBytes = m_headersReader->totalSize();
        m_headersReader.reset();
        m_partBuffer = std::make_unique<HttpContentMultipartFormBodyPartBuffer>(
            m_delimiters, m_byteBudget - m_headerBytes);
    }
    if (!m_partBuffer) {
        return HttpContentReadStatus::Malformed;
    }
    const HttpContentReadStatus status = m_partBuffer->read(device);
    if (status != HttpContentReadStatus::Ok || !m_partBuffer->isFinished()) {
        return status;
    }
    m_finished = true;
    m_lastPart = m_partBuffer->isLastPart();
    return HttpContentReadStatus::Ok;
}

bool HttpContentMultipartFormBodyPartReader::takePart(HttpMultipartFormPart& part)
{
    if (!m_finished || !m_partBuffer) {
        return false;
    }
    const QSharedPointer<QFile> file = m_partBuffer->takeContentFile();
    if (!file) {
        return false;
    }
    m_contentBytes = m_partBuffer->consumedBytes();
    m_partBuffer.reset();
    part.setHeaders(m_partHeaders);
    part.setDispositionParameters(parseContentDispositionParameters(m_partHeaders.contentDisposition()));
    part.setContent(file);
    return true;
}

HttpContentMultipartFormBodyReader::HttpContentMultipartFormBodyReader(
    const MultipartFormDelimiters& delimiters, qint64 contentLength, const HttpRequestLimits& limits)
    : m_delimiters(delimiters)
    , m_contentLength(std::max<qint64>(contentLength, 0))
    , m_limits(limits)
{
    m_staging.setBuffer(&m_stagingBytes);
    m_staging.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

HttpContentReadStatus HttpContentMultipartFormBodyReader::failWith(
    HttpContentReadStatus status, const QString& text)
{
    m_failure = text;
    return status;
}

qint64 HttpContentMultipartFormBodyReader::stage(QIODevice* device)
{
    const qint64 unread = m_staging.bytesAvailable();
    const qint64 want
        = std::min({ device->bytesAvailable(), m_contentLength - m_taken, StagingBytes - unread });
    if (want <= 0) {
        return 0;
    }
    // What the part readers left unread is at most a line or a delimiter:
    // moving it to the front is cheap.
    const qint64 consumed = m_staging.pos();
    m_staging.close();
    m_stagingBytes.remove(0, consumed);
    m_stagingBytes.resize(unread + want);
    const qint64 count = device->read(m_stagingBytes.data() + unread, want);
    m_stagingBytes.resize(unread + std::max<qint64>(count, 0));
    m_staging.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (count < 0) {
        return -1;
    }
    m_taken += count;
    return count;
}

HttpContentReadStatus HttpContentMultipartFormBodyReader::read(QIODevice* device)
{
    if (!device->isReadable()) {
        return HttpContentReadStatus::Malformed;
    }
    m_slice.start();
    m_yielded = false;
    while (!m_finished) {
        if (m_partsDone) {
            // The epilogue: body bytes after the closing delimiter, dropped.
            const qint64 rest = std::min(device->bytesAvailable(), m_contentLength - m_taken);
            const qint64 skipped = rest > 0 ? device->skip(rest) : 0;
            if (skipped < 0) {
                return failWith(
                    HttpContentReadStatus::Malformed, QStringLiteral("The request body cannot be read"));
            }
            m_taken += skipped;
            m_finished = m_taken == m_contentLength;
            return HttpContentReadStatus::Ok;
        }
        const qint64 staged = stage(device);
        if (staged < 0) {
            return failWith(
                HttpContentReadStatus::Malformed, QStringLiteral("The request body cannot be read"));
        }
        const HttpContentReadStatus status = readStaged();
        if (status != HttpContentReadStatus::Ok || m_yielded) {
            return status;
        }
        if (m_partsDone) {
            m_staging.close();
            m_stagingBytes = QByteArray();
            continue;
        }
        if (m_taken == m_contentLength) {
            // Every byte of the body is here, and the part readers wait.
            return failWith(HttpContentReadStatus::Malformed,
                QStringLiteral("The multipart body ends before its closing delimiter"));
        }
        if (staged == 0) {
            return HttpContentReadStatus::Ok;
        }
    }
    return HttpContentReadStatus::Ok;
}

HttpContentReadStatus HttpContentMultipartFormBodyReader::readStaged()
{
    QIODevice* device = &m_staging;
    while (!m_partReader) {
        // Lines before the opening delimiter are a preamble, dropped.
        QByteArray line;
        HttpContentReadStatus status = readHttpLine(device, &line);
        if (status == HttpContentReadStatus::TooLarge) {
            status = HttpContentReadStatus::Malformed;
        }
        if (status != HttpContentReadStatus::Ok) {
            return failWith(status, QStringLiteral("Malformed multipart body before its first part"));
        }
        if (line.isEmpty()) {
            return HttpContentReadStatus::Ok;
        }
        m_consumed += line.size();
        if (m_consumed > m_limits.maxMultipartBodyBytes) {
            return failWith(HttpContentReadStatus::TooLarge,
                QStringLiteral("The multipart body exceeds %1 bytes").arg(m_limits.maxMultipartBodyBytes));
        }
        if (line == m_delimiters.openingLine) {
            m_partReader = std::make_unique<HttpContentMultipartFormBodyPartReader>(
                m_delimiters, m_limits.maxMultipartBodyBytes - m_consumed);
        } else if (line.startsWith(m_delimiters.openingLine.chopped(2))) {
            // The delimiter with a lone LF, or the closing one before any
            // part: no preamble line may look like either.
            return failWith(HttpContentReadStatus::Malformed,
                QStringLiteral("Malformed multipart delimiter line before the first part"));
        }
    }
    while (!m_partsDone && device->bytesAvailable() > 0) {
        const HttpContentReadStatus status = m_partReader->read(device);
        if (status == HttpContentReadStatus::TooLarge) {
            return failWith(status,
                QStringLiteral("The multipart body exceeds %1 bytes").arg(m_limits.maxMultipartBodyBytes));
        }
        if (status != HttpContentReadStatus::Ok) {
            return failWith(
                status, QStringLiteral("Malformed multipart body in part %1").arg(m_form.parts.size() + 1));
        }
        if (!m_partReader->isFinished()) {
            return HttpContentReadStatus::Ok;
        }
        HttpMultipartFormPart part;
        if (!m_partReader->takePart(part)) {
            return failWith(HttpContentReadStatus::Malformed,
                QStringLiteral("The content of part %1 cannot be stored").arg(m_form.parts.size() + 1));
        }
        m_form.parts.append(part);
        m_consumed += m_partReader->consumedBytes();
        if (m_partReader->isLastPart()) {
            m_partsDone = true;
        } else if (m_form.parts.size() >= m_limits.maxMultipartParts) {
            return failWith(HttpContentReadStatus::TooLarge,
                QStringLiteral("The multipart body has more than %1 parts").arg(m_limits.maxMultipartParts));
        } else {
            m_partReader->reset(m_limits.maxMultipartBodyBytes - m_consumed);
            if (m_slice.elapsed() >= SliceMillis && device->bytesAvailable() > 0) {
                m_yielded = true;
                return HttpContentReadStatus::Ok;
            }
        }
    }
    return HttpContentReadStatus::Ok;
}

bool HttpContentMultipartFormBodyReader::storeInto(HttpRequestData& request)
{
    if (!m_finished) {
        return false;
    }
    m_form.boundary = QString::fromUtf8(m_delimiters.boundary);
    request.setMultipartForm(std::move(m_form));
    m_form = HttpMultipartForm();
    return true;
}

QList<HttpNameValue> parseContentDispositionParameters(const QString& contentDisposition)
{
    QList<HttpNameValue> parameters;
    if (contentDisposition.isEmpty()) {
        return parameters;
    }
    const QStringList pieces = contentDisposition.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QStringList sides = piece.split(QLatin1Char('='));
        if (sides.size() != 2) {
            continue;
        }
        QString value = sides.at(1).trimmed();
        value.remove(QLatin1Char('"'));
        parameters.append(HttpNameValue(sides.at(0).trimmed(), value));
    }
    return parameters;
}

} // namespace http_server_core_impl
