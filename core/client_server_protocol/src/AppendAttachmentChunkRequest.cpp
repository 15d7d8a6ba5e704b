#include "AppendAttachmentChunkRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AppendAttachmentChunkRequest::AppendAttachmentChunkRequest()
    : Request(NetworkMessageType::AppendAttachmentChunkRequest)
    , m_attachmentId(0)
    , m_chunkOffset(0)
{
}

AppendAttachmentChunkRequest::AppendAttachmentChunkRequest(
    qint32 requestId, qint64 attachmentId, qint64 chunkOffset, const QByteArray& chunkData)
    : Request(NetworkMessageType::AppendAttachmentChunkRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_chunkOffset(chunkOffset)
    , m_chunkData(chunkData)
{
}

AppendAttachmentChunkRequest AppendAttachmentChunkRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    qint64 chunkOffset = 0;
    QByteArray chunkData;
    if (!args.get(0, &requestId) || !args.get(1, &attachmentId) || !args.get(2, &chunkOffset)
        || !args.get(3, &chunkData)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AppendAttachmentChunkRequest();
    }
    return AppendAttachmentChunkRequest(requestId, attachmentId, chunkOffset, chunkData);
}

ArgList AppendAttachmentChunkRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    args.append(m_chunkOffset);
    args.append(m_chunkData);
    return args;
}

QString AppendAttachmentChunkRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AppendAttachmentChunkRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_chunkOffset"), m_chunkOffset);
    builder.add(QStringLiteral("m_chunkData.size()"), m_chunkData.size());
    return builder.toString();
}

} // namespace client_server_protocol
