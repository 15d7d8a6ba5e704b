/*
 * Encodes and decodes a request that sets an attachment's state: the request id, the attachment
 * id, and the state as one signed byte. Unlike the frame messages, it decodes through an
 * ArgReader, reading items in sequence and checking for an error once at the end. The read order
 * must therefore match the order in which toArgs appends the items.
 */
#include "UpdateAttachmentStateRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UpdateAttachmentStateRequest::UpdateAttachmentStateRequest()
    : Request(NetworkMessageType::UpdateAttachmentStateRequest)
    , m_attachmentId(0)
    , m_attachmentState(AttachmentState::Initial)
{
}

UpdateAttachmentStateRequest::UpdateAttachmentStateRequest(
    qint32 requestId, qint64 attachmentId, AttachmentState attachmentState)
    : Request(NetworkMessageType::UpdateAttachmentStateRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_attachmentState(attachmentState)
{
}

UpdateAttachmentStateRequest UpdateAttachmentStateRequest::fromArgs(const ArgList& args)
{
    // Each read call takes the next item, starting at index 0, so swapping two reads would pull
    // values from the wrong slots.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 attachmentId = reader.readInt64();
    const qint8 attachmentState = reader.readInt8();
    // One check covers all three reads. Values from a failed read are never used, because this
    // branch returns the null request.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UpdateAttachmentStateRequest();
    }
    // The conversion runs after the error check, so AttachmentState::fromInt sees only a byte that
    // was actually read.
    return UpdateAttachmentStateRequest(requestId, attachmentId, AttachmentState::fromInt(attachmentState));
}

ArgList UpdateAttachmentStateRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    // Narrowed to qint8 to match readInt8 in fromArgs, which needs an Int8 at index 2.
    args.append(qint8(m_attachmentState.toInt()));
    return args;
}

QString UpdateAttachmentStateRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UpdateAttachmentStateRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_attachmentState.name()"), m_attachmentState.name());
    return builder.toString();
}

} // namespace client_server_protocol
