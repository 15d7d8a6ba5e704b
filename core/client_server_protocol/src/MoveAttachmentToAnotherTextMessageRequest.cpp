/*
 * Carries a request to move one attachment into another text message: two 64-bit ids after the
 * request id, answered by a plain response. toArgs writes [request id, attachment id, text message
 * id] and fromArgs reads them back in that order. A failed read gives the null request, whose ids
 * are both 0.
 */
#include "MoveAttachmentToAnotherTextMessageRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

MoveAttachmentToAnotherTextMessageRequest::MoveAttachmentToAnotherTextMessageRequest()
    : Request(NetworkMessageType::MoveAttachmentToAnotherTextMessageRequest)
    , m_attachmentIdToBeMoved(0)
    , m_textMessageIdToMoveInto(0)
{
}

MoveAttachmentToAnotherTextMessageRequest::MoveAttachmentToAnotherTextMessageRequest(
    qint32 requestId, qint64 attachmentIdToBeMoved, qint64 textMessageIdToMoveInto)
    : Request(NetworkMessageType::MoveAttachmentToAnotherTextMessageRequest, requestId)
    , m_attachmentIdToBeMoved(attachmentIdToBeMoved)
    , m_textMessageIdToMoveInto(textMessageIdToMoveInto)
{
}

MoveAttachmentToAnotherTextMessageRequest MoveAttachmentToAnotherTextMessageRequest::fromArgs(
    const ArgList& args)
{
    // Reads follow the write order of toArgs. Reading the two Int64 ids in swapped order would
    // move the wrong object.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 attachmentIdToBeMoved = reader.readInt64();
    const qint64 textMessageIdToMoveInto = reader.readInt64();
    // Checked once, after all three reads. On error the ids read so far are dropped and the null
    // request with ids 0 is returned.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return MoveAttachmentToAnotherTextMessageRequest();
    }
    return MoveAttachmentToAnotherTextMessageRequest(
        requestId, attachmentIdToBeMoved, textMessageIdToMoveInto);
}

ArgList MoveAttachmentToAnotherTextMessageRequest::toArgs() const
{
    // The request id leads, so the common request prefix stays first. The ids come after it in the
    // order fromArgs expects.
    ArgList args = requestIdArgs();
    args.append(m_attachmentIdToBeMoved);
    args.append(m_textMessageIdToMoveInto);
    return args;
}

QString MoveAttachmentToAnotherTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::MoveAttachmentToAnotherTextMessageRequest::toString")));
    // The two ids follow the null flag so a log line shows which attachment and which message were
    // named.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_attachmentIdToBeMoved"), m_attachmentIdToBeMoved);
    builder.add(QStringLiteral("m_textMessageIdToMoveInto"), m_textMessageIdToMoveInto);
    return builder.toString();
}

} // namespace client_server_protocol
