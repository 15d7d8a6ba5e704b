/*
 * Builds, reads and writes the response that carries one chunk of an attachment's file, or an
 * error in its place. fromArgs walks the body in order with an ArgReader, and toArgs writes the
 * same order after the request id and error from Response. toString logs the fields with the
 * chunk's size.
 */
#include "AttachmentChunkResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentChunkResponse::AttachmentChunkResponse()
    : Response(NetworkMessageType::AttachmentChunkResponse)
    , m_attachmentId(0)
    , m_offset(0)
{
}

AttachmentChunkResponse::AttachmentChunkResponse(
    qint32 requestId, const ResponseError& error, qint64 attachmentId, qint64 offset, const QByteArray& data)
    : Response(NetworkMessageType::AttachmentChunkResponse, requestId, error)
    , m_attachmentId(attachmentId)
    , m_offset(offset)
    , m_data(data)
{
}

AttachmentChunkResponse AttachmentChunkResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // Kept as raw bytes here and decoded into a ResponseError only after every item has been read.
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 attachmentId = reader.readInt64();
    const qint64 offset = reader.readInt64();
    const QByteArray data = reader.readByteArray();
    // Checked once, after all five reads, so a bad or missing item anywhere in the body gives the
    // null object.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentChunkResponse();
    }
    return AttachmentChunkResponse(
        requestId, ResponseError::fromByteArray(errorBytes), attachmentId, offset, data);
}

ArgList AttachmentChunkResponse::toArgs() const
{
    // The request id and the encoded error come first, matching the first two reads of fromArgs.
    ArgList args = requestIdAndErrorArgs();
    args.append(m_attachmentId);
    args.append(m_offset);
    args.append(m_data);
    return args;
}

QString AttachmentChunkResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentChunkResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_offset"), m_offset);
    builder.add(QStringLiteral("m_data.size()"), m_data.size());
    return builder.toString();
}

} // namespace client_server_protocol
