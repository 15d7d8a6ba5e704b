#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Sets the thumbnail image of an attachment.
class SetAttachmentThumbnailRequest : public Request
{
public:
    // The null request: attachment 0, empty image.
    SetAttachmentThumbnailRequest();
    SetAttachmentThumbnailRequest(
        qint32 requestId, qint64 attachmentId, const QByteArray& thumbnailImageData);

    qint64 attachmentId() const { return m_attachmentId; }
    const QByteArray& thumbnailImageData() const { return m_thumbnailImageData; }

    // [Int32 request id, Int64 attachment id, ByteArray image]; later items
    // are ignored. The null object after a "Wrong args:" line when an item is
    // missing or of another type.
    static SetAttachmentThumbnailRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The image's length, never its bytes. The null pair is labelled
    // "isNull()", so the null request lists its members too.
    QString toString() const override;

private:
    qint64 m_attachmentId;
    QByteArray m_thumbnailImageData;
};

class SetAttachmentThumbnailResponse
    : public client_server_protocol_impl::PlainResponse<SetAttachmentThumbnailResponse,
          NetworkMessageType::SetAttachmentThumbnailResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetAttachmentThumbnailRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetAttachmentThumbnailResponse)

} // namespace client_server_protocol
