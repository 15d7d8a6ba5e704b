/*
 * Builds, parses and logs the request that sends an attachment's file checksum. fromArgs reads the
 * items in order through an ArgReader and checks for an error only once, after all three reads. A
 * new item must therefore be read at the same position where toArgs appends it.
 */
#include "SetAttachmentFileChecksumRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetAttachmentFileChecksumRequest::SetAttachmentFileChecksumRequest()
    : Request(NetworkMessageType::SetAttachmentFileChecksumRequest)
    , m_attachmentId(0)
{
}

SetAttachmentFileChecksumRequest::SetAttachmentFileChecksumRequest(
    qint32 requestId, qint64 attachmentId, const QByteArray& attachmentFileChecksum)
    : Request(NetworkMessageType::SetAttachmentFileChecksumRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_attachmentFileChecksum(attachmentFileChecksum)
{
}

SetAttachmentFileChecksumRequest SetAttachmentFileChecksumRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 attachmentId = reader.readInt64();
    const QByteArray attachmentFileChecksum = reader.readByteArray();
    // Values from reads that came before a failure are dropped, and the null request is returned
    // instead.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetAttachmentFileChecksumRequest();
    }
    return SetAttachmentFileChecksumRequest(requestId, attachmentId, attachmentFileChecksum);
}

ArgList SetAttachmentFileChecksumRequest::toArgs() const
{
    // The order is request id, then attachment id, then checksum, the same order the reader
    // consumes.
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    args.append(m_attachmentFileChecksum);
    return args;
}

QString SetAttachmentFileChecksumRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetAttachmentFileChecksumRequest::toString")));
    builder.add(QStringLiteral("isNull()"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    // Hex keeps the binary checksum printable in the log. toHex yields ASCII digits only, so
    // fromLatin1 converts them without loss.
    builder.add(
        QStringLiteral("m_attachmentFileChecksum"), QString::fromLatin1(m_attachmentFileChecksum.toHex()));
    return builder.toString();
}

} // namespace client_server_protocol
