#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Deletes an attachment with its file.
class DeleteAttachmentRequest : public Request
{
public:
    // The null request: attachment 0.
    DeleteAttachmentRequest();
    DeleteAttachmentRequest(qint32 requestId, qint64 attachmentId);

    qint64 attachmentId() const { return m_attachmentId; }

    // [Int32 request id, Int64 attachment id]; later items are ignored. The
    // null object after a "Wrong args:" line when either is missing or of
    // another type.
    static DeleteAttachmentRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
};

class DeleteAttachmentResponse : public client_server_protocol_impl::PlainResponse<DeleteAttachmentResponse,
                                     NetworkMessageType::DeleteAttachmentResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(DeleteAttachmentRequest)
HALVET_NETWORK_MESSAGE_CLASS(DeleteAttachmentResponse)

} // namespace client_server_protocol
