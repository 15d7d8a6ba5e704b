/*
 * Builds, reads and writes the request for the last-modified times of one room's attachments whose
 * ids lie in a given range. Both reading and writing go through SyncMessageForms, so the body's
 * layout is defined once, in that class. Any change to the layout belongs there.
 */
#include "AttachmentIdToLastModifiedRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

AttachmentIdToLastModifiedRequest::AttachmentIdToLastModifiedRequest()
    : Request(NetworkMessageType::AttachmentIdToLastModifiedRequest)
    , m_roomId(0)
{
}

AttachmentIdToLastModifiedRequest::AttachmentIdToLastModifiedRequest(
    qint32 requestId, qint64 roomId, const EntityIdRange& attachmentIdRange)
    : Request(NetworkMessageType::AttachmentIdToLastModifiedRequest, requestId)
    , m_roomId(roomId)
    , m_attachmentIdRange(attachmentIdRange)
{
}

AttachmentIdToLastModifiedRequest AttachmentIdToLastModifiedRequest::fromArgs(const ArgList& args)
{
    // An empty result means the body did not read. Otherwise its fields give the request id, the
    // room id and the range.
    const auto items = SyncMessageForms::readIdToLastModifiedRequest(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentIdToLastModifiedRequest();
    }
    return AttachmentIdToLastModifiedRequest(items->requestId, items->roomId, items->range);
}

ArgList AttachmentIdToLastModifiedRequest::toArgs() const
{
    // Passes the same fields that fromArgs takes from the parsed items, so one pair of functions
    // handles both directions.
    return SyncMessageForms::idToLastModifiedRequestArgs(m_requestId, m_roomId, m_attachmentIdRange);
}

QString AttachmentIdToLastModifiedRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AttachmentIdToLastModifiedRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_attachmentIdRange.toString()"), m_attachmentIdRange.toString());
    return builder.toString();
}

} // namespace client_server_protocol
