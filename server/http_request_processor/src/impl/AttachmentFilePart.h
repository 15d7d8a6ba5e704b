#pragma once

#include "impl/JsonResponse.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <optional>

class HttpMultipartFormPart;
class HttpRequest;

namespace http_request_processor_impl {

// One uploaded file: its name, the SHA-1 the client sent (empty when none)
// and the part's temporary file, shared: the file lives as long as the
// last copy of the record. Copies also share what is learnt of the upload
// once: the attachments whose stored file already holds it, so that a file
// shared into many rooms is stored once, and its SHA-1, so that it is
// hashed once.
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
    // The SHA-1 of the upload's bytes once it has been hashed (and, when
    // the client sent one, found equal to its checksum); empty before.
    QByteArray digest() const;
    // Records the digest for every copy of the record. Nothing for the null
    // record.
    void setDigest(const QByteArray& digest) const;

    QString toString() const;

private:
    struct Shared
    {
        QList<qint64> storedAttachmentIds;
        QByteArray digest;
    };

    bool m_isNull = true;
    QString m_fileName;
    QByteArray m_checksum;
    QSharedPointer<QFile> m_data;
    QSharedPointer<Shared> m_shared;
};

// The file name the part's Content-Disposition gives ("filename=", quoted
// or bare, any letter case), or the null text. An RFC 5987 "filename*="
// alone names nothing.
QString attachmentFileNameOf(const HttpMultipartFormPart& part);
// A part with a non-empty file name and a non-empty body.
bool isAttachmentFilePart(const HttpMultipartFormPart& part);
// The record of an attachment part into *file. Its "Content-SHA1", when
// there and not empty, must be 40 hexadecimal digits: false, with a 400
// that names the file in `refusal`, otherwise.
bool readAttachmentFilePart(
    const HttpMultipartFormPart& part, AttachmentFilePart* file, JsonResponse* refusal);
// Every attachment part in body order into *files; other parts (and files
// with an empty body) are skipped. False as readAttachmentFilePart at the
// first part it refuses.
bool readAttachmentFileParts(
    const QList<HttpMultipartFormPart>& parts, QList<AttachmentFilePart>* files, JsonResponse* refusal);
// The 400 for the first part that names no file, for a route that reads
// file parts only; nothing when every part names a file.
std::optional<JsonResponse> refuseNonFileParts(const QList<HttpMultipartFormPart>& parts);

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
    // that is no JSON object, a "content" that is there but no string, or a
    // file's "Content-SHA1" that is no SHA-1 in hex.
    static ShareFilesMessage fromHttpRequest(const HttpRequest* request, JsonResponse& reply);

private:
    bool m_isNull = true;
    QString m_text;
    QList<AttachmentFilePart> m_attachmentFileParts;
};

} // namespace http_request_processor_impl
