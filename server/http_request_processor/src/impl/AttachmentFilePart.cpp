/*
 * Turns the parts of a multipart upload into attachment records and into the share-files message.
 * A part counts as a file when its Content-Disposition yields a non-empty file name and its body
 * device is open and non-empty. readAttachmentFileParts collects such parts in body order and
 * checks each optional Content-SHA1 on the way. ShareFilesMessage::fromHttpRequest first finds and
 * validates the JSON part, then calls readAttachmentFileParts. Copies of one AttachmentFilePart
 * share the Shared block made by the value constructor, so ids and a digest recorded through any
 * copy reach them all; the default, null record has no block and ignores such writes.
 */
#include "impl/AttachmentFilePart.h"

#include "HttpMultipartForm.h"
#include "HttpRequest.h"
#include "impl/StrictJsonText.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace http_request_processor_impl {

// Only this constructor creates the Shared block; later copies point at the same one, which is why
// the const setters below change what every copy sees.
AttachmentFilePart::AttachmentFilePart(
    const QString& fileName, const QByteArray& checksum, const QSharedPointer<QFile>& data)
    : m_isNull(false)
    , m_fileName(fileName)
    , m_checksum(checksum)
    , m_data(data)
    , m_shared(QSharedPointer<Shared>::create())
{
}

QList<qint64> AttachmentFilePart::storedAttachmentIds() const
{
    // Returned by value: ids added afterwards do not show up in a list the caller already holds.
    return m_shared ? m_shared->storedAttachmentIds : QList<qint64>();
}

// Const because the change lands in the shared block, not in this record's own fields.
void AttachmentFilePart::addStoredAttachmentId(qint64 attachmentId) const
{
    if (m_shared) {
        m_shared->storedAttachmentIds.append(attachmentId);
    }
}

QByteArray AttachmentFilePart::digest() const
{
    return m_shared ? m_shared->digest : QByteArray();
}

void AttachmentFilePart::setDigest(const QByteArray& digest) const
{
    if (m_shared) {
        m_shared->digest = digest;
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
    // Null when the content device is no QFile, so data() can be null even for a file part.
    return part.content().objectCast<QFile>();
}

bool hasBody(const HttpMultipartFormPart& part)
{
    const QSharedPointer<QIODevice>& content = part.content();
    // An unopened or zero-byte device counts as no body, so an empty upload never passes for a
    // file.
    return content && content->isOpen() && content->size() > 0;
}

} // namespace

QString attachmentFileNameOf(const HttpMultipartFormPart& part)
{
    // For `name="f"; filename="a b.txt"` group 1 captures "a b.txt"; for `filename=c.txt` group 2
    // captures "c.txt". A missing header gives an empty text, which does not match.
    static const QRegularExpression fileName(QStringLiteral("filename\\s*=\\s*(?:\"([^\"]*)\"|([^;\\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match
        = fileName.match(part.headers().value(QStringLiteral("Content-Disposition")));
    if (!match.hasMatch()) {
        return QString();
    }
    const QString quoted = match.captured(1);
    // `filename=""` leaves both captures empty, so the part names no file and is no attachment.
    return quoted.isEmpty() ? match.captured(2) : quoted;
}

bool isAttachmentFilePart(const HttpMultipartFormPart& part)
{
    return !attachmentFileNameOf(part).isEmpty() && hasBody(part);
}

bool readAttachmentFilePart(
    const HttpMultipartFormPart& part, AttachmentFilePart* file, JsonResponse* refusal)
{
    const QString fileName = attachmentFileNameOf(part);
    // A missing header reads as empty and means no checksum.
    const QString checksumHex = part.headers().value(QStringLiteral("Content-SHA1")).trimmed();
    // fromHex would skip what is no hex digit and make a checksum of the
    // rest: a typing error would pass for a wrong checksum, or for none.
    static const QRegularExpression sha1Hex(QStringLiteral("^[0-9A-Fa-f]{40}$"));
    if (!checksumHex.isEmpty() && !sha1Hex.match(checksumHex).hasMatch()) {
        *refusal = JsonResponse::badRequest(
            QStringLiteral("Content-SHA1 of the file \"%1\" is not 40 hexadecimal digits").arg(fileName));
        return false;
    }
    // Once the pattern has passed, the 40 digits become 20 bytes; an empty header gives an empty
    // checksum.
    const QByteArray checksum = QByteArray::fromHex(checksumHex.toLatin1());
    *file = AttachmentFilePart(fileName, checksum, bodyFileOf(part));
    return true;
}

bool readAttachmentFileParts(
    const QList<HttpMultipartFormPart>& parts, QList<AttachmentFilePart>* files, JsonResponse* refusal)
{
    // Cleared first and again on refusal, so the list is either complete or empty.
    files->clear();
    for (const HttpMultipartFormPart& part : parts) {
        if (!isAttachmentFilePart(part)) {
            continue;
        }
        AttachmentFilePart file;
        if (!readAttachmentFilePart(part, &file, refusal)) {
            files->clear();
            return false;
        }
        files->append(file);
    }
    return true;
}

std::optional<JsonResponse> refuseNonFileParts(const QList<HttpMultipartFormPart>& parts)
{
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!attachmentFileNameOf(parts.at(i)).isEmpty()) {
            continue;
        }
        const QString name = parts.at(i).dispositionParameter(QStringLiteral("name"));
        // A part without a "name" parameter is labelled by its 1-based position, for example "Part
        // 3"; a present but empty name is shown as "".
        const QString label
            = name.isNull() ? QString::number(i + 1) : QLatin1Char('"') + name + QLatin1Char('"');
        return JsonResponse::badRequest(
            QStringLiteral("Part %1 is no file: this route takes file parts only").arg(label));
    }
    return std::nullopt;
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
    // The message is the first part that is not a file, has a body and has a Content-Type that
    // begins with application/json, parameters allowed, for example "application/json;
    // charset=utf-8".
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
    // Rewound so that readAll gets the whole body, wherever the device stood.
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
    // Reset to the default response, the one the handlers take as ok, so the caller sees success
    // unless a file part is refused below.
    reply = JsonResponse();
    if (!readAttachmentFileParts(parts, &message.m_attachmentFileParts, &reply)) {
        return message;
    }
    // An absent "content" gives an empty text. The message turns non-null only here, after every
    // check has passed.
    message.m_text = content.toString();
    message.m_isNull = false;
    return message;
}

} // namespace http_request_processor_impl
