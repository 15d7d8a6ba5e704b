#include "impl/HttpContentReaders.h"

#include "HttpRequestData.h"

#include <QIODevice>

namespace http_server_core_impl {

HttpContentReadStatus readHttpLine(QIODevice* device, QByteArray* line, qint64 pendingLimit)
{
    line->clear();
    if (!device->canReadLine()) {
        // Whatever waits belongs to this one line, which cannot end in time.
        if (device->bytesAvailable() >= pendingLimit) {
            return HttpContentReadStatus::TooLarge;
        }
        return HttpContentReadStatus::Ok;
    }
    // One byte more than a line may have tells a long line from a full one.
    char buffer[HttpRequestLimits::MaxLineBytes + 2];
    const qint64 count = device->readLine(buffer, sizeof(buffer));
    if (count < 0) {
        return HttpContentReadStatus::Malformed;
    }
    if (count > HttpRequestLimits::MaxLineBytes) {
        return HttpContentReadStatus::TooLarge;
    }
    line->append(buffer, count);
    return HttpContentReadStatus::Ok;
}

HttpContentReadStatus HttpContentRequestLineReader::read(QIODevice* device)
{
    if (m_finished) {
        return HttpContentReadStatus::Ok;
    }
    if (!device->isReadable()) {
        return HttpContentReadStatus::Malformed;
    }
    QByteArray line;
    const HttpContentReadStatus status = readHttpLine(device, &line);
    if (status != HttpContentReadStatus::Ok || line.isEmpty()) {
        return status;
    }
    if (line.size() < 3) {
        return HttpContentReadStatus::Malformed;
    }
    line.chop(2);
    const QList<QByteArray> pieces = line.split(' ');
    if (pieces.size() != 3) {
        return HttpContentReadStatus::Malformed;
    }
    if (!httpRequestMethodFromString(QString::fromUtf8(pieces.at(0)), &m_method)) {
        return HttpContentReadStatus::Malformed;
    }
    m_target = QString::fromUtf8(pieces.at(1));
    m_version = QString::fromUtf8(pieces.at(2));
    m_finished = true;
    return HttpContentReadStatus::Ok;
}

HttpContentReadStatus HttpContentHeadersReader::read(QIODevice* device)
{
    if (m_finished) {
        return HttpContentReadStatus::Ok;
    }
    if (!device->isReadable()) {
        return HttpContentReadStatus::Malformed;
    }
    for (;;) {
        QByteArray line;
        // The line being received must still fit into the block.
        const qint64 pendingLimit
            = std::min(HttpRequestLimits::MaxLineBytes, HttpRequestLimits::MaxHeaderBytes - m_totalSize);
        const HttpContentReadStatus status = readHttpLine(device, &line, pendingLimit);
        if (status != HttpContentReadStatus::Ok || line.isEmpty()) {
            return status;
        }
        if (line.size() < 2) {
            return HttpContentReadStatus::Malformed;
        }
        m_totalSize += line.size();
        if (m_totalSize > HttpRequestLimits::MaxHeaderBytes) {
            return HttpContentReadStatus::TooLarge;
        }
        if (line == "\r\n") {
            m_finished = true;
            return HttpContentReadStatus::Ok;
        }
        line.chop(2);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            return HttpContentReadStatus::Malformed;
        }
        qsizetype valueStart = colon + 1;
        if (valueStart < line.size() && line.at(valueStart) == ' ') {
            ++valueStart;
        }
        m_headers.add(QString::fromUtf8(line.constData(), colon),
            QString::fromUtf8(line.constData() + valueStart, line.size() - valueStart));
    }
}

HttpContentDefinedSizeBodyReader::HttpContentDefinedSizeBodyReader(qint64 expectedSize)
    : m_expectedSize(expectedSize)
{
}

HttpContentReadStatus HttpContentDefinedSizeBodyReader::read(QIODevice* device)
{
    if (!device->isReadable()) {
        return HttpContentReadStatus::Malformed;
    }
    while (!isFinished()) {
        const qint64 held = m_body.size();
        const qint64 want = std::min(m_expectedSize - held, device->bytesAvailable());
        if (want <= 0) {
            break;
        }
        if (m_body.capacity() < held + want) {
            m_body.reserve(std::min(m_expectedSize, held + want + ReserveAheadBytes));
        }
        m_body.resize(held + want);
        const qint64 count = device->read(m_body.data() + held, want);
        m_body.resize(held + std::max<qint64>(count, 0));
        if (count <= 0) {
            return count < 0 ? HttpContentReadStatus::Malformed : HttpContentReadStatus::Ok;
        }
    }
    return HttpContentReadStatus::Ok;
}

bool HttpContentDefinedSizeBodyReader::storeInto(HttpRequestData& request)
{
    if (!isFinished()) {
        return false;
    }
    request.setBody(std::move(m_body));
    m_body.clear();
    return true;
}

} // namespace http_server_core_impl
