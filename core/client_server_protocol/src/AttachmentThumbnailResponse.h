#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The thumbnail image of an attachment, or an error and no image.
class AttachmentThumbnailResponse : public Response
{
public:
    // The null response: attachment 0, no image.
    AttachmentThumbnailResponse();
    AttachmentThumbnailResponse(qint32 requestId, const ResponseError& error, qint64 attachmentId,
        const QByteArray& thumbnailImageData);

    qint64 attachmentId() const { return m_attachmentId; }
    const QByteArray& thumbnailImageData() const { return m_thumbnailImageData; }

    // [Int32 request id, ByteArray error, Int64 attachment id, ByteArray
    // image]; later items are ignored. The null object after a "Wrong args:"
    // line when an item is missing or of another type; error bytes that do
    // not decode give NoError after their own line.
    static AttachmentThumbnailResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The image's length, never its bytes.
    QString toString() const override;

private:
    qint64 m_attachmentId;
    QByteArray m_thumbnailImageData;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentThumbnailResponse)

} // namespace client_server_protocol
