#pragma once

#include "impl/JsonResponse.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSharedPointer>
#include <QString>

class HttpMultipartFormPart;
class HttpRequest;

namespace http_request_processor_impl {

// One uploaded file: its name, the SHA-1 the client sent (empty when none)
// and the part's temporary file, shared: the file lives as long as the
// last copy of the record. Copies also share the list of the attachments
// whose stored file already holds the upload, so that a file shared into
// many rooms is stored once.
class AttachmentFilePart
{
public:
    AttachmentFilePart() = default;
    AttachmentFilePart(
        const QString& fileName, const QByteArray& checksum, const QSharedPointer<QFile>& data);

    bool isNull() const { return m_isNull; }
    const QString& fileName() const { return m_fileName; }
    const QByteArray& checksum() const { return m_checksum; }
    const QSharedPointer<QFile>& data() const { return m_data; }
    // The attachments stored from this upload so far, in order; empty for
    // the null record.
    QList<qint64> storedAttachmentIds() const;
    // Records, for every copy of the record, that the attachment's stored
    // file holds the upload. Nothing for the null record.
    void addStoredAttachmentId(qint64 attachmentId) const;

    QString toString() const;

private:
    bool m_isNull = true;
    QString m_fileName;
    QByteArray m_checksum;
    QSharedPointer<QFile> m_data;
    QSharedPointer<QList<qint64>> m_storedAttachmentIds;
};

// The file name the part's Content-Disposition gives ("filename=", quoted
// or bare, any letter case), or the null text. An RFC 5987 "filename*="
// alone names nothing.
QString attachmentFileNameOf(const HttpMultipartFormPart& part);
// A part with a non-empty file name and a non-empty body.
bool isAttachmentFilePart(const HttpMultipartFormPart& part);
// The record of an attachment part; "Content-SHA1" is read as hex,
// characters that are no hex digits skipped.
AttachmentFilePart readAttachmentFilePart(const HttpMultipartFormPart& part);
// Every attachment part in body order; other parts (and files with an empty
// body) are skipped.
QList<AttachmentFilePart> readAttachmentFileParts(const QList<HttpMultipartFormPart>& parts);

// The body of share-files: the message text from the first JSON part and
// the files.
class ShareFilesMessage
{
public:
    bool isNull() const { return m_isNull; }
    const QString& text() const { return m_text; }
    const QList<AttachmentFilePart>& attachmentFileParts() const { return m_attachmentFileParts; }

    // Null with a 400 in `reply` for "Empty request body", "Message part
    // not found", "Empty text message part", a JSON parse error, a part
    // that is no JSON object or a "content" that is there but no string.
    static ShareFilesMessage fromHttpRequest(const HttpRequest* request, JsonResponse& reply);

private:
    bool m_isNull = true;
    QString m_text;
    QList<AttachmentFilePart> m_attachmentFileParts;
};

} // namespace http_request_processor_impl
