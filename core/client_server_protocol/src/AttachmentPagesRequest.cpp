/*
 * Builds, reads and writes the request for a room's attachment pages of a given size. The body's
 * layout, including the default page size when none is sent, is handled by readPagesRequest and
 * pagesRequestArgs in SyncMessageForms. This class only maps their fields onto its own.
 */
#include "AttachmentPagesRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

AttachmentPagesRequest::AttachmentPagesRequest()
    : Request(NetworkMessageType::AttachmentPagesRequest)
    , m_roomId(0)
    , m_attachmentsPerPage(0)
{
}

AttachmentPagesRequest::AttachmentPagesRequest(qint32 requestId, qint64 roomId, qint32 attachmentsPerPage)
    : Request(NetworkMessageType::AttachmentPagesRequest, requestId)
    , m_roomId(roomId)
    , m_attachmentsPerPage(attachmentsPerPage)
{
}

AttachmentPagesRequest AttachmentPagesRequest::fromArgs(const ArgList& args)
{
    const auto items = SyncMessageForms::readPagesRequest(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentPagesRequest();
    }
    // The parsed pageSize becomes attachmentsPerPage. A page size of 0 or below passes through
    // unchanged, because nothing here checks it.
    return AttachmentPagesRequest(items->requestId, items->roomId, items->pageSize);
}

ArgList AttachmentPagesRequest::toArgs() const
{
    return SyncMessageForms::pagesRequestArgs(m_requestId, m_roomId, m_attachmentsPerPage);
}

QString AttachmentPagesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AttachmentPagesRequest::toString")));
    // m_isNull is logged first, so a request that failed to read is plain to see in the log.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_attachmentsPerPage"), m_attachmentsPerPage);
    return builder.toString();
}

} // namespace client_server_protocol
