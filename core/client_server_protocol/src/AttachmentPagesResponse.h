#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "page_list/EntityPageList.h"

namespace client_server_protocol {

// The attachment pages of the room a AttachmentPagesRequest named, each an id range with
// its checksum. Carries no error: its body has no error item.
class AttachmentPagesResponse : public Response
{
public:
    // The null response: room 0, no pages.
    AttachmentPagesResponse();
    AttachmentPagesResponse(qint32 requestId, qint64 roomId, const EntityPageList& attachmentPages);

    qint64 roomId() const { return m_roomId; }
    const EntityPageList& attachmentPages() const { return m_attachmentPages; }

    // [Int32 request id, Int64 room id, ByteArray page list]. The null object
    // after a "Wrong args:" line when an item is missing or of another type,
    // or the page list does not read.
    static AttachmentPagesResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    EntityPageList m_attachmentPages;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentPagesResponse)

} // namespace client_server_protocol
