/*
 * Moves a set of attachments between its object form and a two-item wire list: the request id,
 * then every attachment packed by AttachmentSerializer into one byte array. Sending uses
 * requestIdArgs rather than a prefix that includes the error. The constructor always passes a
 * default ResponseError.
 */
#include "AttachmentsResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/AttachmentSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentsResponse::AttachmentsResponse()
    : Response(NetworkMessageType::AttachmentsResponse)
{
}

AttachmentsResponse::AttachmentsResponse(qint32 requestId, const AttachmentSet& attachments)
    : Response(NetworkMessageType::AttachmentsResponse, requestId, ResponseError())
    , m_attachments(attachments)
{
}

AttachmentsResponse AttachmentsResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray attachmentBytes;
    AttachmentSet attachments;
    // The serializer runs only when both items were found, and its failure leads to the same null
    // response as a missing item.
    if (!args.get(0, &requestId) || !args.get(1, &attachmentBytes)
        || !AttachmentSerializer::fromByteArray(attachmentBytes, &attachments)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentsResponse();
    }
    return AttachmentsResponse(requestId, attachments);
}

ArgList AttachmentsResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // fromArgs must read this back with AttachmentSerializer::fromByteArray, so the two sides
    // share one format.
    args.append(AttachmentSerializer::toByteArray(m_attachments));
    return args;
}

QString AttachmentsResponse::toString() const
{
    // Response::toString() supplies the common fields ahead of the count.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachments.size()"), m_attachments.size());
    return builder.toString();
}

} // namespace client_server_protocol
