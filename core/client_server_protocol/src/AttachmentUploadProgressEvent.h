#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// How far the server has received, or checksummed, an attachment's file; sent to the members of its room
// while the file arrives.
class AttachmentUploadProgressEvent : public NetworkMessage
{
public:
    // The null event: both 0.
    AttachmentUploadProgressEvent();
    AttachmentUploadProgressEvent(qint64 attachmentId, qint64 numberOfBytesDone);

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 numberOfBytesDone() const { return m_numberOfBytesDone; }

    // [Int64 attachmentId, Int64 numberOfBytesDone]; later items are ignored. The null object
    // after a "Wrong args:" line when either is missing or of another type.
    static AttachmentUploadProgressEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
    qint64 m_numberOfBytesDone;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentUploadProgressEvent)

} // namespace client_server_protocol
