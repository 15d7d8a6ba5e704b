#include "AppendAttachmentChunkResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AppendAttachmentChunkResponse::AppendAttachmentChunkResponse()
    : Response(NetworkMessageType::AppendAttachmentChunkResponse)
    , m_attachmentId(0)
    , m_error(AppendAttachmentChunkError::Ok)
{
}

AppendAttachmentChunkResponse::AppendAttachmentChunkResponse(
    qint32 requestId, qint64 attachmentId, AppendAttachmentChunkError error)
    : Response(NetworkMessageType::AppendAttachmentChunkResponse, requestId, ResponseError())
    , m_attachmentId(attachmentId)
    , m_error(error)
{
}

AppendAttachmentChunkResponse AppendAttachmentChunkResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    reader.readByteArray();
    const qint64 attachmentId = reader.readInt64();
    // The outcome item is optional: a body without it reports an appended
    // chunk.
    const bool hasOutcome = reader.hasNext();
    const qint8 outcome = hasOutcome ? reader.readInt8() : qint8(AppendAttachmentChunkError::Ok);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AppendAttachmentChunkResponse();
    }
    return AppendAttachmentChunkResponse(
        requestId, attachmentId, AppendAttachmentChunkError::fromInt(outcome));
}

ArgList AppendAttachmentChunkResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(QByteArray());
    args.append(m_attachmentId);
    args.append(qint8(m_error.toInt()));
    return args;
}

QString AppendAttachmentChunkResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AppendAttachmentChunkResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_error.name()"), m_error.name());
    return builder.toString();
}

} // namespace client_server_protocol
