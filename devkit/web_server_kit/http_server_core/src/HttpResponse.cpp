#include "HttpResponse.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Names the file and its version: the name the file was opened with and its
// last modification time in UTC (so the tag does not change with the
// server's time zone), read from the open file.
QString fileETag(const QFile& file)
{
    qint64 modifiedUtcMillis = 0;
    struct stat status;
    if (file.handle() >= 0 && ::fstat(file.handle(), &status) == 0) {
        modifiedUtcMillis = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    } else {
        modifiedUtcMillis = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(file.fileName().toUtf8());
    hash.addData(
        QDateTime::fromMSecsSinceEpoch(modifiedUtcMillis, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// Seeks to 0; a device already there is left alone (a seek costs a file a
// system call).
void rewind(QIODevice* device)
{
    if (device->pos() != 0) {
        device->seek(0);
    }
}

} // namespace

HttpResponse::HttpResponse(QObject* parent)
    : QObject(parent)
{
    m_headers.add(QStringLiteral("Connection"), QStringLiteral("keep-alive"));
}

void HttpResponse::setContentType(const QString& contentType)
{
    m_headers.set(QStringLiteral("Content-Type"), contentType);
}

void HttpResponse::addCookie(const HttpCookie& cookie)
{
    m_headers.add(QStringLiteral("Set-Cookie"), cookie.toHeaderValue());
}

void HttpResponse::dropMessageBody()
{
    if (m_messageBody) {
        // The writer may still be inside a signal of the old device.
        m_messageBody->close();
        m_messageBody->deleteLater();
    }
    m_messageBody = nullptr;
}

void HttpResponse::setMessageBody(QIODevice* device)
{
    if (!device) {
        return;
    }
    if (device == m_messageBody) {
        rewind(device);
        emit responseReady();
        return;
    }
    dropMessageBody();
    if (device->isOpen()) {
        device->setParent(this);
        m_messageBody = device;
        rewind(device);
        auto* file = qobject_cast<QFile*>(device);
        if (file && m_headers.contentType() == QLatin1StringView("application/octet-stream")) {
            m_headers.set(QStringLiteral("ETag"), fileETag(*file));
        }
    } else {
        qCritical() << "Failed to set QIODevice for Read/Write";
    }
    emit responseReady();
}

void HttpResponse::setMessageBody(const QByteArray& bytes)
{
    dropMessageBody();
    auto* buffer = new QBuffer(this);
    // Shares the bytes instead of copying them.
    buffer->setData(bytes);
    if (!buffer->open(QIODevice::ReadWrite)) {
        qCritical() << "Failed to open QBuffer for Read/Write";
        buffer->close();
        buffer->deleteLater();
        return;
    }
    buffer->seek(0);
    m_messageBody = buffer;
}

void HttpResponse::send(const QByteArray& bytes)
{
    setMessageBody(bytes);
    emit responseReady();
}

QByteArray HttpResponse::statusLine() const
{
    return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(m_statusCode.value()) + ' '
        + m_statusCode.reasonPhrase().toUtf8();
}
