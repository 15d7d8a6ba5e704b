#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Hands the server the checksum of an attachment's file as the client
// computed it, before the upload starts.
class SetAttachmentFileChecksumRequest : public Request
{
public:
    // The null request: attachment 0, empty checksum.
    SetAttachmentFileChecksumRequest();
    SetAttachmentFileChecksumRequest(
        qint32 requestId, qint64 attachmentId, const QByteArray& attachmentFileChecksum);

    qint64 attachmentId() const { return m_attachmentId; }
    const QByteArray& attachmentFileChecksum() const { return m_attachmentFileChecksum; }

    // [Int32 request id, Int64 attachment id, ByteArray checksum]; later
    // items are ignored; any checksum length is taken. The null object after
    // a "Wrong args:" line when an item is missing or of another type.
    static SetAttachmentFileChecksumRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The checksum in lower-case hexadecimal. The null pair is labelled
    // "isNull()", so the null request lists its members too.
    QString toString() const override;

private:
    qint64 m_attachmentId;
    QByteArray m_attachmentFileChecksum;
};

class SetAttachmentFileChecksumResponse
    : public client_server_protocol_impl::PlainResponse<SetAttachmentFileChecksumResponse,
          NetworkMessageType::SetAttachmentFileChecksumResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetAttachmentFileChecksumRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetAttachmentFileChecksumResponse)

} // namespace client_server_protocol
