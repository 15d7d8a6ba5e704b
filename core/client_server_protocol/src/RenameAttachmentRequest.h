#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QString>

namespace client_server_protocol {

// Gives an attachment a new file name.
class RenameAttachmentRequest : public Request
{
public:
    // The null request: attachment 0, empty name.
    RenameAttachmentRequest();
    RenameAttachmentRequest(qint32 requestId, qint64 attachmentId, const QString& attachmentFileName);

    qint64 attachmentId() const { return m_attachmentId; }
    const QString& attachmentFileName() const { return m_attachmentFileName; }

    // [Int32 request id, Int64 attachment id, String new file name]; later
    // items are ignored. The null object after a "Wrong args:" line when one
    // is missing or of another type.
    static RenameAttachmentRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
    QString m_attachmentFileName;
};

class RenameAttachmentResponse : public client_server_protocol_impl::PlainResponse<RenameAttachmentResponse,
                                     NetworkMessageType::RenameAttachmentResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(RenameAttachmentRequest)
HALVET_NETWORK_MESSAGE_CLASS(RenameAttachmentResponse)

} // namespace client_server_protocol
