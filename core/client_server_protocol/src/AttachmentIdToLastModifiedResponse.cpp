/*
 * Builds, reads and writes the response that lists the last-modified time of each attachment of a
 * room within the requested id range. SyncMessageForms reads and writes the body. The error is
 * fixed to a default ResponseError because the body has no error item. The requested range is kept
 * beside the map, so an empty map still says which ids were covered.
 */
#include "AttachmentIdToLastModifiedResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

AttachmentIdToLastModifiedResponse::AttachmentIdToLastModifiedResponse()
    : Response(NetworkMessageType::AttachmentIdToLastModifiedResponse)
    , m_roomId(0)
{
}

// The range is the one that was asked for, not one derived from the map's keys. The two are stored
// separately and are never checked against each other.
AttachmentIdToLastModifiedResponse::AttachmentIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
    const EntityIdRange& requestedAttachmentIdRange,
    const EntityIdToLastModifiedMap& attachmentIdToLastModifiedMap)
    : Response(NetworkMessageType::AttachmentIdToLastModifiedResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_requestedAttachmentIdRange(requestedAttachmentIdRange)
    , m_attachmentIdToLastModifiedMap(attachmentIdToLastModifiedMap)
{
}

AttachmentIdToLastModifiedResponse AttachmentIdToLastModifiedResponse::fromArgs(const ArgList& args)
{
    const auto items = SyncMessageForms::readIdToLastModifiedResponse(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentIdToLastModifiedResponse();
    }
    // items->range and items->map come out of one parse, so a map that fails to read rejects the
    // whole response.
    return AttachmentIdToLastModifiedResponse(items->requestId, items->roomId, items->range, items->map);
}

ArgList AttachmentIdToLastModifiedResponse::toArgs() const
{
    return SyncMessageForms::idToLastModifiedResponseArgs(
        m_requestId, m_roomId, m_requestedAttachmentIdRange, m_attachmentIdToLastModifiedMap);
}

QString AttachmentIdToLastModifiedResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentIdToLastModifiedResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(
        QStringLiteral("m_requestedAttachmentIdRange.toString()"), m_requestedAttachmentIdRange.toString());
    builder.add(QStringLiteral("m_attachmentIdToLastModifiedMap.toString()"),
        m_attachmentIdToLastModifiedMap.toString());
    return builder.toString();
}

} // namespace client_server_protocol
