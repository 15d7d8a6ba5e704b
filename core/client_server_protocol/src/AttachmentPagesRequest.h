#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for a room's attachment pages of the given size, each an id range
// with its checksum: the step after the room's summary checksum differed.
class AttachmentPagesRequest : public Request
{
public:
    // The null request: room 0, page size 0.
    AttachmentPagesRequest();
    AttachmentPagesRequest(qint32 requestId, qint64 roomId, qint32 attachmentsPerPage);

    qint64 roomId() const { return m_roomId; }
    qint32 attachmentsPerPage() const { return m_attachmentsPerPage; }

    // [Int32 request id, Int64 room id, Int32 page size]. The page size is
    // read only from a body of exactly three items, else it is 10. The null
    // object after a "Wrong args:" line when an item that is read does not
    // fit.
    static AttachmentPagesRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint32 m_attachmentsPerPage;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentPagesRequest)

} // namespace client_server_protocol
