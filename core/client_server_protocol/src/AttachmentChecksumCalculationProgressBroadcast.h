#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// How far a client got computing the checksum of an attachment's file,
// relayed as received to the connections of the attachment's room.
class AttachmentChecksumCalculationProgressBroadcast : public NetworkMessage
{
public:
    // The null broadcast: both 0.
    AttachmentChecksumCalculationProgressBroadcast();
    AttachmentChecksumCalculationProgressBroadcast(qint64 attachmentId, qint64 numberOfBytesDone);

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 numberOfBytesDone() const { return m_numberOfBytesDone; }

    // [Int64 attachment id, Int64 bytes done]; later items are ignored. The
    // null object after a "Wrong args:" line when either is missing or of
    // another type.
    static AttachmentChecksumCalculationProgressBroadcast fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
    qint64 m_numberOfBytesDone;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentChecksumCalculationProgressBroadcast)

} // namespace client_server_protocol
