#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "attachment/Attachment.h"

namespace client_server_protocol {

// The created attachment, or the null attachment when none was created.
class CreateAttachmentResponse : public Response
{
public:
    // The null response: null attachment.
    CreateAttachmentResponse();
    // NoError.
    CreateAttachmentResponse(qint32 requestId, const Attachment& attachment);

    const Attachment& attachment() const { return m_attachment; }

    // [Int32 request id, ByteArray error, ByteArray attachment (empty for the
    // null attachment)]; later items are ignored. The null object after a
    // "Wrong args:" line when an item is missing or of another type, or the
    // attachment does not read (after the attachment reader's own line).
    static CreateAttachmentResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    Attachment m_attachment;
};

HALVET_NETWORK_MESSAGE_CLASS(CreateAttachmentResponse)

} // namespace client_server_protocol
