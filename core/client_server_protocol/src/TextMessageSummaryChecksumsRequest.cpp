/*
 * Holds only a request id and a page size for the per-room summary checksum query, and turns it
 * into the ArgList body and back. The item layout lives in SyncMessageForms, and the same helper
 * reads and writes it. A body that does not read is logged and replaced by the default object.
 * Unlike boundedTextMessagesPerPage() on the pages request, this class offers no bounded accessor:
 * the page size is passed on exactly as stored.
 */
#include "TextMessageSummaryChecksumsRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

TextMessageSummaryChecksumsRequest::TextMessageSummaryChecksumsRequest()
    : Request(NetworkMessageType::TextMessageSummaryChecksumsRequest)
    , m_textMessagesPerPage(0)
{
}

TextMessageSummaryChecksumsRequest::TextMessageSummaryChecksumsRequest(
    qint32 requestId, qint32 textMessagesPerPage)
    : Request(NetworkMessageType::TextMessageSummaryChecksumsRequest, requestId)
    , m_textMessagesPerPage(textMessagesPerPage)
{
}

TextMessageSummaryChecksumsRequest TextMessageSummaryChecksumsRequest::fromArgs(const ArgList& args)
{
    // The page-size default and the item-count rule are applied inside
    // readSummaryChecksumsRequest. This method only checks whether that read succeeded.
    const auto items = SyncMessageForms::readSummaryChecksumsRequest(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // The default request has page size 0. Callers that use the result without checking it get
        // that 0 and not the peer's value.
        return TextMessageSummaryChecksumsRequest();
    }
    return TextMessageSummaryChecksumsRequest(items->requestId, items->pageSize);
}

ArgList TextMessageSummaryChecksumsRequest::toArgs() const
{
    return SyncMessageForms::summaryChecksumsRequestArgs(m_requestId, m_textMessagesPerPage);
}

QString TextMessageSummaryChecksumsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TextMessageSummaryChecksumsRequest::toString")));
    // The responses pass Response::toString() as the base text, but this request prints the null
    // flag and the request id itself, as ordinary name and value pairs.
    builder.add(QStringLiteral("isNull()"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_textMessagesPerPage"), m_textMessagesPerPage);
    return builder.toString();
}

} // namespace client_server_protocol
