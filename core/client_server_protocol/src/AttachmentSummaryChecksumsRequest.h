#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for one checksum per room over the room's attachment pages of the given
// size: the first, cheapest step of finding what changed.
class AttachmentSummaryChecksumsRequest : public Request
{
public:
    // The null request: page size 0.
    AttachmentSummaryChecksumsRequest();
    AttachmentSummaryChecksumsRequest(qint32 requestId, qint32 attachmentsPerPage);

    qint32 attachmentsPerPage() const { return m_attachmentsPerPage; }

    // [Int32 request id, Int32 page size]. The page size is read only from a
    // body of exactly two items, else it is 10. The null object after a
    // "Wrong args:" line when an item that is read does not fit.
    static AttachmentSummaryChecksumsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint32 m_attachmentsPerPage;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentSummaryChecksumsRequest)

} // namespace client_server_protocol
