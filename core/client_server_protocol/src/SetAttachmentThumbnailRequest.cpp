/*
 * Builds, parses and logs the request that sets an attachment's thumbnail from raw image bytes.
 * fromArgs reads the request id, attachment id and image in order through an ArgReader and checks
 * its error once, after the last read. toArgs appends the same three items in the same order, so
 * both methods must change together.
 */
#include "SetAttachmentThumbnailRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetAttachmentThumbnailRequest::SetAttachmentThumbnailRequest()
    : Request(NetworkMessageType::SetAttachmentThumbnailRequest)
    , m_attachmentId(0)
{
}

// Neither the id nor the image is checked here; an empty image is stored as given.
SetAttachmentThumbnailRequest::SetAttachmentThumbnailRequest(
    qint32 requestId, qint64 attachmentId, const QByteArray& thumbnailImageData)
    : Request(NetworkMessageType::SetAttachmentThumbnailRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_thumbnailImageData(thumbnailImageData)
{
}

SetAttachmentThumbnailRequest SetAttachmentThumbnailRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 attachmentId = reader.readInt64();
    const QByteArray thumbnailImageData = reader.readByteArray();
    // Any failed read discards all three values and gives the null request.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetAttachmentThumbnailRequest();
    }
    return SetAttachmentThumbnailRequest(requestId, attachmentId, thumbnailImageData);
}

ArgList SetAttachmentThumbnailRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    args.append(m_thumbnailImageData);
    return args;
}

QString SetAttachmentThumbnailRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetAttachmentThumbnailRequest::toString")));
    builder.add(QStringLiteral("isNull()"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    // Binary image bytes would be unreadable in a log line.
    builder.add(QStringLiteral("m_thumbnailImageData.length()"), m_thumbnailImageData.length());
    return builder.toString();
}

} // namespace client_server_protocol
