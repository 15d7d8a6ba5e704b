/*
 * Builds, reads and writes the request for an attachment's thumbnail image, which names only the
 * attachment. The request id and null flag come from Request, and fromArgs and toArgs use the same
 * two-item order.
 */
#include "AttachmentThumbnailRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentThumbnailRequest::AttachmentThumbnailRequest()
    : Request(NetworkMessageType::AttachmentThumbnailRequest)
    , m_attachmentId(0)
{
}

AttachmentThumbnailRequest::AttachmentThumbnailRequest(qint32 requestId, qint64 attachmentId)
    : Request(NetworkMessageType::AttachmentThumbnailRequest, requestId)
    , m_attachmentId(attachmentId)
{
}

AttachmentThumbnailRequest AttachmentThumbnailRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    // The second get runs only if the first one succeeded. [12, 77] gives request 12 for
    // attachment 77, while [12] alone gives the null request.
    if (!args.get(0, &requestId) || !args.get(1, &attachmentId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentThumbnailRequest();
    }
    return AttachmentThumbnailRequest(requestId, attachmentId);
}

ArgList AttachmentThumbnailRequest::toArgs() const
{
    // requestIdArgs puts the request id first, where fromArgs expects to find it.
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    return args;
}

QString AttachmentThumbnailRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AttachmentThumbnailRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    return builder.toString();
}

} // namespace client_server_protocol
