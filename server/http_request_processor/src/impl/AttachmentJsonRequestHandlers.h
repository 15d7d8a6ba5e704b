#pragma once

#include "impl/AttachmentFilePart.h"
#include "impl/JsonRequestHandler.h"

class Attachment;

namespace client_server_protocol {
class AttachmentsResponse;
} // namespace client_server_protocol

namespace http_request_processor_impl {

// GET attachments/{id}: the attachment's JSON form. GET
// attachments/{id}/{name}: the stored file, streamed by the HTTP core
// (which serves byte ranges), when the percent-decoded name equals the
// stored name exactly; 404 otherwise and when the stored file cannot be
// opened. Only raster images, PDF and plain text are shown in place; the
// rest is offered as a download, and nothing runs as this origin's page.
class GetAttachmentJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;

protected slots:
    void onResponseCreated(client_server_protocol::Response* response) override;

private:
    void replyWithAttachment(const client_server_protocol::AttachmentsResponse& response);
    void replyWithAttachmentFile(const Attachment& attachment);
};

// DELETE attachments/{id}: 200 whenever the deletion answers.
class DeleteAttachmentJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
};

// The MIME type of a file name, by its extension alone;
// "application/octet-stream" when unknown.
QString mimeTypeNameOfFileName(const QString& fileName);

// Whether a browser may show a file of that type in place: raster images,
// PDF and plain text. Anything else (HTML, SVG, scripts) could run as the
// API's own origin with the viewer's cookie.
bool isShownInline(const QString& mimeTypeName);

// The Content-Disposition value for a stored name: the quoted form with
// control characters dropped, quote and backslash escaped and non-ASCII
// replaced by "_", then an RFC 5987 "filename*=" with the whole UTF-8 name.
QString contentDispositionOf(const QString& dispositionType, const QString& fileName);

// POST share-files?roomId=..: one new message with the uploaded files in
// every room named ("roomId" items, else "rid" items; duplicates kept, at
// most MaxRoomIds), rooms strictly one after another, once the permission
// rules let the share into every room and the uploads' checksums are
// verified (a refusal or a mismatch refuses the share before anything is
// posted; nothing is hashed for a refused one). The first failure after
// that ends the share; rooms served before keep their messages.
class ShareFilesJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

public:
    // Each room repeats the whole upload, so the list is bounded.
    static constexpr qsizetype MaxRoomIds = 100;

public slots:
    void start() override;

private:
    QList<qint64> roomIdsFromQuery() const;
    // The refusal of the share in one room by the permission rules, asked
    // before anything is done: posting its message and, with files,
    // attaching them to it. Nothing when the rules let it.
    std::optional<JsonResponse> shareRefusal(qint64 roomId) const;
    void onChecksumsVerified(const JsonResponse& result);
    JsonResponse startCreateTextMessageTask(qint64 roomId);
    void onCreateTextMessageTaskFinished(const JsonResponse& result);

    QList<qint64> m_roomIds;
    ShareFilesMessage m_message;
    qint64 m_roomIndex = 0;
};

// POST messages/{id}/attachments: the uploaded files (file parts only)
// become attachments of an existing message, one after another, once the
// permission rules let each of them (asked before anything is hashed) and
// their checksums are verified. A message that is not there is 404.
class PostAttachFileJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

public slots:
    void start() override;
};

} // namespace http_request_processor_impl
