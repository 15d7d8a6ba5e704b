/*
 * Converts a request for text-message last-modified times to and from its argument list, and
 * builds its log text. The item layout lives in SyncMessageForms rather than here: fromArgs and
 * toArgs both go through it, which keeps the two in step. This file adds only the logging of a
 * failed read and the choice of message type.
 */
#include "TextMessageIdToLastModifiedRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

TextMessageIdToLastModifiedRequest::TextMessageIdToLastModifiedRequest()
    : Request(NetworkMessageType::TextMessageIdToLastModifiedRequest)
    , m_roomId(0)
{
}

TextMessageIdToLastModifiedRequest::TextMessageIdToLastModifiedRequest(
    qint32 requestId, qint64 roomId, const EntityIdRange& textMessageIdRange)
    : Request(NetworkMessageType::TextMessageIdToLastModifiedRequest, requestId)
    , m_roomId(roomId)
    , m_textMessageIdRange(textMessageIdRange)
{
}

TextMessageIdToLastModifiedRequest TextMessageIdToLastModifiedRequest::fromArgs(const ArgList& args)
{
    // An empty result means some item was missing or of another type; the helper does not say
    // which one.
    const auto items = SyncMessageForms::readIdToLastModifiedRequest(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TextMessageIdToLastModifiedRequest();
    }
    // The range is taken as the helper built it, with no check on the order of its bounds.
    return TextMessageIdToLastModifiedRequest(items->requestId, items->roomId, items->range);
}

ArgList TextMessageIdToLastModifiedRequest::toArgs() const
{
    // The request id is passed in explicitly because the helper builds the whole list, including
    // the leading id.
    return SyncMessageForms::idToLastModifiedRequestArgs(m_requestId, m_roomId, m_textMessageIdRange);
}

QString TextMessageIdToLastModifiedRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TextMessageIdToLastModifiedRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_textMessageIdRange.toString()"), m_textMessageIdRange.toString());
    return builder.toString();
}

} // namespace client_server_protocol
