#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for a chunk of an attachment's file during a download; answered by
// AttachmentChunkResponse.
class AttachmentChunkRequest : public Request
{
public:
    // The length a client that names none asks for.
    static constexpr qint32 DefaultDataChunkLength = 1024000;

    // The null request: attachment 0, offset 0, length 0.
    AttachmentChunkRequest();
    AttachmentChunkRequest(
        qint32 requestId, qint64 attachmentId, qint64 dataChunkOffset, qint32 dataChunkLength);

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 dataChunkOffset() const { return m_dataChunkOffset; }
    // The length the client asked for, kept as it arrived: zero, negative or
    // far beyond a frame. The message sets no bound; the handler clamps it
    // before it reads or allocates anything.
    qint32 dataChunkLength() const { return m_dataChunkLength; }

    // [Int32 request id, Int64 attachment id, Int64 offset, Int32 length];
    // the length is optional (DefaultDataChunkLength without it), but a
    // fourth item must be an Int32. Later items are ignored. The null object
    // after a "Wrong args:" line when an item is missing or of another type.
    static AttachmentChunkRequest fromArgs(const ArgList& args);
    // Always all four items.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
    qint64 m_dataChunkOffset;
    qint32 m_dataChunkLength;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentChunkRequest)

} // namespace client_server_protocol
