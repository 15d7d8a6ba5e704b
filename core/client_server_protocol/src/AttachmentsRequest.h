#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QList>

namespace client_server_protocol {

// Asks for attachments by id; answered by AttachmentsResponse.
class AttachmentsRequest : public Request
{
public:
    // The null request: no ids.
    AttachmentsRequest();
    // Keeps the ids in the order given.
    AttachmentsRequest(qint32 requestId, const QList<qint64>& attachmentIds);

    const QList<qint64>& attachmentIds() const { return m_attachmentIds; }

    // [Int32 request id, ByteArray ids]: the ids packed as 8-byte
    // little-endian integers, no count; 1 to 7 bytes left at the end are
    // ignored. The ids read are sorted ascending without repeats; later items
    // are ignored. The null object after a "Wrong args:" line when an item is
    // missing or of another type.
    static AttachmentsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of ids only.
    QString toString() const override;

private:
    QList<qint64> m_attachmentIds;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentsRequest)

} // namespace client_server_protocol
