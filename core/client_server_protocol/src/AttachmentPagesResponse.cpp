/*
 * Builds, reads and writes the response that carries a room's attachment pages, each an id range
 * with its checksum. SyncMessageForms reads and writes the body, and the page list travels as a
 * single item. The error is fixed to a default ResponseError because the body has none.
 */
#include "AttachmentPagesResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

AttachmentPagesResponse::AttachmentPagesResponse()
    : Response(NetworkMessageType::AttachmentPagesResponse)
    , m_roomId(0)
{
}

AttachmentPagesResponse::AttachmentPagesResponse(
    qint32 requestId, qint64 roomId, const EntityPageList& attachmentPages)
    : Response(NetworkMessageType::AttachmentPagesResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_attachmentPages(attachmentPages)
{
}

AttachmentPagesResponse AttachmentPagesResponse::fromArgs(const ArgList& args)
{
    // One call reads the request id, the room id and the page list. If any of them fails, the
    // result is empty and the null response is returned.
    const auto items = SyncMessageForms::readPagesResponse(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentPagesResponse();
    }
    return AttachmentPagesResponse(items->requestId, items->roomId, items->pages);
}

ArgList AttachmentPagesResponse::toArgs() const
{
    return SyncMessageForms::pagesResponseArgs(m_requestId, m_roomId, m_attachmentPages);
}

QString AttachmentPagesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentPagesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_attachmentPages.toString()"), m_attachmentPages.toString());
    return builder.toString();
}

} // namespace client_server_protocol
