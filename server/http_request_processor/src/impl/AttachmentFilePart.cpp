#include "impl/AttachmentFilePart.h"

#include "HttpMultipartForm.h"
#include "HttpRequest.h"
#include "impl/StrictJsonText.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace http_request_processor_impl {

AttachmentFilePart::AttachmentFilePart(
    const QString& fileName, const QByteArray& checksum, const QSharedPointer<QFile>& data)
    : m_isNull(false)
    , m_fileName(fileName)
    , m_checksum(checksum)
    , m_data(data)
    , m_storedAttachmentIds(QSharedPointer<QList<qint64>>::create())
{
}

QList<qint64> AttachmentFilePart::storedAttachmentIds() const
{
    return m_storedAttachmentIds ? *m_storedAttachmentIds : QList<qint64>();
}

void AttachmentFilePart::addStoredAttachmentId(qint64 attachmentId) const
{
    if (m_storedAttachmentIds) {
        m_storedAttachmentIds->append(attachmentId);
    }
}

QString AttachmentFilePart::toString() const
{
    return QStringLiteral("AttachmentFilePart(fileName: %1, checksum: %2, size: %3)")
        .arg(m_fileName, QString::fromLatin1(m_checksum.toHex()))
        .arg(m_data ? m_data->size() : -1);
}

namespace {

// The part's body as the file the HTTP core spooled it to.
QSharedPointer<QFile> bodyFileOf(const HttpMultipartFormPart& part)
{
    return part.content().objectCast<QFile>();
}

bool hasBody(const HttpMultipartFormPart& part)
{
    const QSharedPointer<QIODevice>& content = part.content();
    return content && content->isOpen() && content->size() > 0;
}

} // namespace

QString attachmentFileNameOf(const HttpMultipartFormPart& part)
{
    static const QRegularExpression fileName(QStringLiteral("filename\\s*=\\s*(?:\"([^\"]*)\"|([^;\\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match
        = fileName.match(part.headers().value(QStringLiteral("Content-Disposition")));
    if (!match.hasMatch()) {
        return QString();
    }
    const QString quoted = match.captured(1);
    return quoted.isEmpty() ? match.captured(2) : quoted;
}

bool isAttachmentFilePart(const HttpMultipartFormPart& part)
{
    return !attachmentFileNameOf(part).isEmpty() && hasBody(part);
}

AttachmentFilePart readAttachmentFilePart(const HttpMultipartFormPart& part)
{
    const QString checksumHex = part.headers().value(QStringLiteral("Content-SHA1"));
    // fromHex skips what is no hex digit.
    const QByteArray checksum
        = checksumHex.isEmpty() ? QByteArray() : QByteArray::fromHex(checksumHex.toLatin1());
    return AttachmentFilePart(attachmentFileNameOf(part), checksum, bodyFileOf(part));
}

QList<AttachmentFilePart> readAttachmentFileParts(const QList<HttpMultipartFormPart>& parts)
{
    QList<AttachmentFilePart> files;
    for (const HttpMultipartFormPart& part : parts) {
        if (isAttachmentFilePart(part)) {
            files << readAttachmentFilePart(part);
        }
    }
    return files;
}

ShareFilesMessage ShareFilesMessage::fromHttpRequest(const HttpRequest* request, JsonResponse& reply)
{
    ShareFilesMessage message;
    const QList<HttpMultipartFormPart>& parts = request->multipartParts();
    if (parts.isEmpty()) {
        reply = JsonResponse::badRequest(QStringLiteral("Empty request body"));
        return message;
    }
    const HttpMultipartFormPart* messagePart = nullptr;
    for (const HttpMultipartFormPart& part : parts) {
        if (!isAttachmentFilePart(part) && hasBody(part)
            && part.headers()
                   .value(QStringLiteral("Content-Type"))
                   .trimmed()
                   .startsWith(QLatin1String("application/json"), Qt::CaseInsensitive)) {
            messagePart = &part;
            break;
        }
    }
    if (!messagePart) {
        reply = JsonResponse::badRequest(QStringLiteral("Message part not found"));
        return message;
    }
    QIODevice* device = messagePart->content().data();
    device->seek(0);
    const QByteArray body = device->readAll();
    if (body.isEmpty()) {
        reply = JsonResponse::badRequest(QStringLiteral("Empty text message part"));
        return message;
    }
    QJsonObject object;
    if (!readStrictJsonObject(body, &object, reply)) {
        return message;
    }
    // A share may come without a text, not with a text of another type.
    const QJsonValue content = object.value(QStringLiteral("content"));
    if (!content.isUndefined() && !content.isString()) {
        reply = stringFieldExpected(QStringLiteral("content"));
        return message;
    }
    reply = JsonResponse();
    message.m_text = content.toString();
    message.m_attachmentFileParts = readAttachmentFileParts(parts);
    message.m_isNull = false;
    return message;
}

} // namespace http_request_processor_impl
