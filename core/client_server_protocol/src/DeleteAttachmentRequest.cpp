/*
 * Reads and writes the request naming one attachment to delete: the request id followed by the
 * attachment's 64-bit id. A rejected list yields the null request with attachment 0.
 */
#include "DeleteAttachmentRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

DeleteAttachmentRequest::DeleteAttachmentRequest()
    : Request(NetworkMessageType::DeleteAttachmentRequest)
    , m_attachmentId(0)
{
}

DeleteAttachmentRequest::DeleteAttachmentRequest(qint32 requestId, qint64 attachmentId)
    : Request(NetworkMessageType::DeleteAttachmentRequest, requestId)
    , m_attachmentId(attachmentId)
{
}

DeleteAttachmentRequest DeleteAttachmentRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    // Either read failing logs and returns the null request: [7, 42] gives attachment 42, while
    // [7] or [7, "x"] gives the null request.
    if (!args.get(0, &requestId) || !args.get(1, &attachmentId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return DeleteAttachmentRequest();
    }
    return DeleteAttachmentRequest(requestId, attachmentId);
}

ArgList DeleteAttachmentRequest::toArgs() const
{
    // Order matches fromArgs: request id from requestIdArgs, then the attachment id.
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    return args;
}

QString DeleteAttachmentRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::DeleteAttachmentRequest::toString")));
    // The request id is left out of the printed form.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    return builder.toString();
}

} // namespace client_server_protocol
