#include "AttachmentChecksumCalculationProgressBroadcast.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentChecksumCalculationProgressBroadcast::AttachmentChecksumCalculationProgressBroadcast()
    : NetworkMessage(NetworkMessageType::AttachmentChecksumCalculationProgressBroadcast, true)
    , m_attachmentId(0)
    , m_numberOfBytesDone(0)
{
}

AttachmentChecksumCalculationProgressBroadcast::AttachmentChecksumCalculationProgressBroadcast(
    qint64 attachmentId, qint64 numberOfBytesDone)
    : NetworkMessage(NetworkMessageType::AttachmentChecksumCalculationProgressBroadcast, false)
    , m_attachmentId(attachmentId)
    , m_numberOfBytesDone(numberOfBytesDone)
{
}

AttachmentChecksumCalculationProgressBroadcast AttachmentChecksumCalculationProgressBroadcast::fromArgs(
    const ArgList& args)
{
    qint64 attachmentId = 0;
    qint64 numberOfBytesDone = 0;
    if (!args.get(0, &attachmentId) || !args.get(1, &numberOfBytesDone)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentChecksumCalculationProgressBroadcast();
    }
    return AttachmentChecksumCalculationProgressBroadcast(attachmentId, numberOfBytesDone);
}

ArgList AttachmentChecksumCalculationProgressBroadcast::toArgs() const
{
    ArgList args;
    args.append(m_attachmentId);
    args.append(m_numberOfBytesDone);
    return args;
}

QString AttachmentChecksumCalculationProgressBroadcast::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AttachmentChecksumCalculationProgressBroadcast::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_numberOfBytesDone"), m_numberOfBytesDone);
    return builder.toString();
}

} // namespace client_server_protocol
