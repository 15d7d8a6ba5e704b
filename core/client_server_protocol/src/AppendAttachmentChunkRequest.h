#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Appends a chunk of an attachment's file at an explicit byte offset during
// an upload; answered by AppendAttachmentChunkResponse.
class AppendAttachmentChunkRequest : public Request
{
public:
    // The null request: attachment 0, offset 0, no data.
    AppendAttachmentChunkRequest();
    AppendAttachmentChunkRequest(
        qint32 requestId, qint64 attachmentId, qint64 chunkOffset, const QByteArray& chunkData);

    qint64 attachmentId() const { return m_attachmentId; }
    // As the client sent it, negative included: the handler and the file
    // store check it against the file.
    qint64 chunkOffset() const { return m_chunkOffset; }
    const QByteArray& chunkData() const { return m_chunkData; }

    // [Int32 request id, Int64 attachment id, Int64 offset, ByteArray data];
    // later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type.
    static AppendAttachmentChunkRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The chunk's length, never its bytes.
    QString toString() const override;

private:
    qint64 m_attachmentId;
    qint64 m_chunkOffset;
    QByteArray m_chunkData;
};

HALVET_NETWORK_MESSAGE_CLASS(AppendAttachmentChunkRequest)

} // namespace client_server_protocol
