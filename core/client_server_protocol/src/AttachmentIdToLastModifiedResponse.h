#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"

namespace client_server_protocol {

// The last-modified times of a room's attachments whose ids lie in the
// requested range. Carries no error: its body has no error item.
class AttachmentIdToLastModifiedResponse : public Response
{
public:
    // The null response: room 0, the null range, an empty map.
    AttachmentIdToLastModifiedResponse();
    AttachmentIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
        const EntityIdRange& requestedAttachmentIdRange,
        const EntityIdToLastModifiedMap& attachmentIdToLastModifiedMap);

    qint64 roomId() const { return m_roomId; }
    const EntityIdRange& requestedAttachmentIdRange() const { return m_requestedAttachmentIdRange; }
    const EntityIdToLastModifiedMap& attachmentIdToLastModifiedMap() const
    {
        return m_attachmentIdToLastModifiedMap;
    }

    // [Int32 request id, Int64 room id, Int64 first id, Int64 last id,
    // ByteArray packed map]. The null object after a "Wrong args:" line when
    // an item is missing or of another type, or the map does not read.
    static AttachmentIdToLastModifiedResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    EntityIdRange m_requestedAttachmentIdRange;
    EntityIdToLastModifiedMap m_attachmentIdToLastModifiedMap;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentIdToLastModifiedResponse)

} // namespace client_server_protocol
