#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "sets/AttachmentSet.h"

namespace client_server_protocol {

// The attachments found among those asked for. Carries no error item.
class AttachmentsResponse : public Response
{
public:
    // The null response: no attachments.
    AttachmentsResponse();
    AttachmentsResponse(qint32 requestId, const AttachmentSet& attachments);

    const AttachmentSet& attachments() const { return m_attachments; }

    // [Int32 request id, ByteArray attachment list]; later items are ignored.
    // Attachments read back one per id, ascending. Always NoError. The null
    // object after a "Wrong args:" line when an item is missing or of
    // another type, or the list does not read (after its own line).
    static AttachmentsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of attachments only.
    QString toString() const override;

private:
    AttachmentSet m_attachments;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentsResponse)

} // namespace client_server_protocol
