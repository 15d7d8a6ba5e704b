/*
 * Converts an attachment's thumbnail response between its object form and the ordered item list
 * sent on the wire, and renders it for logs. fromArgs reads four items in the order toArgs writes
 * them: first the request id and error from the shared Response prefix, then the attachment id and
 * the image bytes. The two methods must change together.
 */
#include "AttachmentThumbnailResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentThumbnailResponse::AttachmentThumbnailResponse()
    : Response(NetworkMessageType::AttachmentThumbnailResponse)
    , m_attachmentId(0)
{
}

AttachmentThumbnailResponse::AttachmentThumbnailResponse(
    qint32 requestId, const ResponseError& error, qint64 attachmentId, const QByteArray& thumbnailImageData)
    : Response(NetworkMessageType::AttachmentThumbnailResponse, requestId, error)
    , m_attachmentId(attachmentId)
    , m_thumbnailImageData(thumbnailImageData)
{
}

AttachmentThumbnailResponse AttachmentThumbnailResponse::fromArgs(const ArgList& args)
{
    // The reads run in sequence, and the single hasError check after the last one covers all four.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 attachmentId = reader.readInt64();
    const QByteArray thumbnailImageData = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentThumbnailResponse();
    }
    // The error bytes are decoded only here, once every item has been read without error.
    return AttachmentThumbnailResponse(
        requestId, ResponseError::fromByteArray(errorBytes), attachmentId, thumbnailImageData);
}

ArgList AttachmentThumbnailResponse::toArgs() const
{
    // requestIdAndErrorArgs puts the request id and the error first, matching the first two reads
    // in fromArgs.
    ArgList args = requestIdAndErrorArgs();
    args.append(m_attachmentId);
    args.append(m_thumbnailImageData);
    return args;
}

QString AttachmentThumbnailResponse::toString() const
{
    // The builder starts from Response::toString(), so the common fields appear ahead of this
    // class's fields.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentThumbnailResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_thumbnailImageData.length()"), m_thumbnailImageData.length());
    return builder.toString();
}

} // namespace client_server_protocol
