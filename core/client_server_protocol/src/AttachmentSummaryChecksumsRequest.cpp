/*
 * Builds, reads and writes the request for per-room summary checksums of attachments, computed
 * over pages of the given size. Unlike the pages and id-to-last-modified requests, it names no
 * room, so the answer covers every room the server puts in its map. The body's layout lives in
 * SyncMessageForms.
 */
#include "AttachmentSummaryChecksumsRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

AttachmentSummaryChecksumsRequest::AttachmentSummaryChecksumsRequest()
    : Request(NetworkMessageType::AttachmentSummaryChecksumsRequest)
    , m_attachmentsPerPage(0)
{
}

AttachmentSummaryChecksumsRequest::AttachmentSummaryChecksumsRequest(
    qint32 requestId, qint32 attachmentsPerPage)
    : Request(NetworkMessageType::AttachmentSummaryChecksumsRequest, requestId)
    , m_attachmentsPerPage(attachmentsPerPage)
{
}

AttachmentSummaryChecksumsRequest AttachmentSummaryChecksumsRequest::fromArgs(const ArgList& args)
{
    const auto items = SyncMessageForms::readSummaryChecksumsRequest(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentSummaryChecksumsRequest();
    }
    // Only the request id and the page size come out of the parse; there is no room field to
    // carry.
    return AttachmentSummaryChecksumsRequest(items->requestId, items->pageSize);
}

ArgList AttachmentSummaryChecksumsRequest::toArgs() const
{
    return SyncMessageForms::summaryChecksumsRequestArgs(m_requestId, m_attachmentsPerPage);
}

QString AttachmentSummaryChecksumsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AttachmentSummaryChecksumsRequest::toString")));
    // m_isNull comes first because the null request and a real request with id 0 and page size 0
    // look alike otherwise.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentsPerPage"), m_attachmentsPerPage);
    return builder.toString();
}

} // namespace client_server_protocol
