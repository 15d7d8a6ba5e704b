#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// A chunk of an attachment's file, or an error and no data.
class AttachmentChunkResponse : public Response
{
public:
    // The null response: attachment 0, offset 0, no data.
    AttachmentChunkResponse();
    AttachmentChunkResponse(qint32 requestId, const ResponseError& error, qint64 attachmentId, qint64 offset,
        const QByteArray& data);

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 offset() const { return m_offset; }
    const QByteArray& data() const { return m_data; }

    // [Int32 request id, ByteArray error, Int64 attachment id, Int64 offset,
    // ByteArray data]; later items are ignored. The null object after a
    // "Wrong args:" line when an item is missing or of another type; error
    // bytes that do not decode give NoError after their own line.
    static AttachmentChunkResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The chunk's length, never its bytes.
    QString toString() const override;

private:
    qint64 m_attachmentId;
    qint64 m_offset;
    QByteArray m_data;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentChunkResponse)

} // namespace client_server_protocol
