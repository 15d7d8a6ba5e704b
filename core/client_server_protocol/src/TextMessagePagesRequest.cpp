/*
 * Holds a room id and a requested page size for the text-message pages query, and turns it into
 * the ArgList wire body and back. Both directions go through SyncMessageForms, so the item layout
 * is shared with the other sync messages. This class adds only the error log and the fallback to
 * the default object. The page size is stored exactly as received and is bounded only when
 * boundedTextMessagesPerPage() is called.
 */
#include "TextMessagePagesRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

TextMessagePagesRequest::TextMessagePagesRequest()
    : Request(NetworkMessageType::TextMessagePagesRequest)
    , m_roomId(0)
    , m_textMessagesPerPage(0)
{
}

TextMessagePagesRequest::TextMessagePagesRequest(qint32 requestId, qint64 roomId, qint32 textMessagesPerPage)
    : Request(NetworkMessageType::TextMessagePagesRequest, requestId)
    , m_roomId(roomId)
    , m_textMessagesPerPage(textMessagesPerPage)
{
}

qint32 TextMessagePagesRequest::boundedTextMessagesPerPage() const
{
    // The bounding runs on each call and is not applied at parse time, so toArgs() and toString()
    // still show the raw value that the peer sent.
    return SyncMessageForms::boundedPageSize(m_textMessagesPerPage);
}

TextMessagePagesRequest TextMessagePagesRequest::fromArgs(const ArgList& args)
{
    const auto items = SyncMessageForms::readPagesRequest(args);
    // A failed read never gives a half-filled request: the whole body is logged and the default
    // object, with room 0 and page size 0, is returned.
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TextMessagePagesRequest();
    }
    return TextMessagePagesRequest(items->requestId, items->roomId, items->pageSize);
}

ArgList TextMessagePagesRequest::toArgs() const
{
    // This writes the raw m_textMessagesPerPage and not the bounded form, so a request is re-sent
    // with the same value it arrived with.
    return SyncMessageForms::pagesRequestArgs(m_requestId, m_roomId, m_textMessagesPerPage);
}

QString TextMessagePagesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TextMessagePagesRequest::toString")));
    builder.add(QStringLiteral("isNull()"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_textMessagesPerPage"), m_textMessagesPerPage);
    return builder.toString();
}

} // namespace client_server_protocol
