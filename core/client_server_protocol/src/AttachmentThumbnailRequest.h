#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for the thumbnail image of an attachment; answered by
// AttachmentThumbnailResponse.
class AttachmentThumbnailRequest : public Request
{
public:
    // The null request: attachment 0.
    AttachmentThumbnailRequest();
    AttachmentThumbnailRequest(qint32 requestId, qint64 attachmentId);

    qint64 attachmentId() const { return m_attachmentId; }

    // [Int32 request id, Int64 attachment id]; later items are ignored. The
    // null object after a "Wrong args:" line when either is missing or of
    // another type.
    static AttachmentThumbnailRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentThumbnailRequest)

} // namespace client_server_protocol
