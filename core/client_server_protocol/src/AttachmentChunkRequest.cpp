/*
 * Builds, reads and writes the request for one chunk of an attachment's file. fromArgs turns a
 * received body into the object, toArgs writes it back in the same item order, and toString gives
 * a log line. The request id and null flag live in Request; this class adds the attachment id, the
 * byte offset and the requested length.
 */
#include "AttachmentChunkRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentChunkRequest::AttachmentChunkRequest()
    : Request(NetworkMessageType::AttachmentChunkRequest)
    , m_attachmentId(0)
    , m_dataChunkOffset(0)
    , m_dataChunkLength(0)
{
}

AttachmentChunkRequest::AttachmentChunkRequest(
    qint32 requestId, qint64 attachmentId, qint64 dataChunkOffset, qint32 dataChunkLength)
    : Request(NetworkMessageType::AttachmentChunkRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_dataChunkOffset(dataChunkOffset)
    , m_dataChunkLength(dataChunkLength)
{
}

AttachmentChunkRequest AttachmentChunkRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    qint64 dataChunkOffset = 0;
    // Starts at the default so that a three-item body keeps it; only a fourth item replaces it.
    qint32 dataChunkLength = DefaultDataChunkLength;
    // The gets short-circuit, so reading stops at the first bad item. [5, 9, 2048000] gives
    // request 5, attachment 9, offset 2048000 and length 1024000.
    if (!args.get(0, &requestId) || !args.get(1, &attachmentId) || !args.get(2, &dataChunkOffset)
        || (args.size() > 3 && !args.get(3, &dataChunkLength))) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentChunkRequest();
    }
    return AttachmentChunkRequest(requestId, attachmentId, dataChunkOffset, dataChunkLength);
}

ArgList AttachmentChunkRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    args.append(m_dataChunkOffset);
    args.append(m_dataChunkLength);
    return args;
}

QString AttachmentChunkRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AttachmentChunkRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_dataChunkOffset"), m_dataChunkOffset);
    builder.add(QStringLiteral("m_dataChunkLength"), m_dataChunkLength);
    return builder.toString();
}

} // namespace client_server_protocol
