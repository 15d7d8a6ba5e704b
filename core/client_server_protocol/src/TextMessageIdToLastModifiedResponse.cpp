/*
 * Converts a response carrying text-message last-modified times to and from its argument list, and
 * builds its log text. As with the request, SyncMessageForms holds the layout for both directions.
 * It also decodes the packed id-to-time map, so a map that does not decode fails the whole read.
 */
#include "TextMessageIdToLastModifiedResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

TextMessageIdToLastModifiedResponse::TextMessageIdToLastModifiedResponse()
    : Response(NetworkMessageType::TextMessageIdToLastModifiedResponse)
    , m_roomId(0)
{
}

TextMessageIdToLastModifiedResponse::TextMessageIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
    const EntityIdRange& requestedTextMessageIdRange,
    const EntityIdToLastModifiedMap& textMessageIdToLastModifiedMap)
    : Response(NetworkMessageType::TextMessageIdToLastModifiedResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_requestedTextMessageIdRange(requestedTextMessageIdRange)
    , m_textMessageIdToLastModifiedMap(textMessageIdToLastModifiedMap)
{
}

TextMessageIdToLastModifiedResponse TextMessageIdToLastModifiedResponse::fromArgs(const ArgList& args)
{
    // Besides a missing or mistyped item, an undecodable map byte array also gives an empty result
    // here.
    const auto items = SyncMessageForms::readIdToLastModifiedResponse(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TextMessageIdToLastModifiedResponse();
    }
    // The requested range is echoed back, so the client can tell which range the map answers. The
    // null response carries an empty map.
    return TextMessageIdToLastModifiedResponse(items->requestId, items->roomId, items->range, items->map);
}

ArgList TextMessageIdToLastModifiedResponse::toArgs() const
{
    return SyncMessageForms::idToLastModifiedResponseArgs(
        m_requestId, m_roomId, m_requestedTextMessageIdRange, m_textMessageIdToLastModifiedMap);
}

QString TextMessageIdToLastModifiedResponse::toString() const
{
    // As in TcpPingResponse, the base text stands in for the null flag and request id, which are
    // therefore not added below.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessageIdToLastModifiedResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(
        QStringLiteral("m_requestedTextMessageIdRange.toString()"), m_requestedTextMessageIdRange.toString());
    builder.add(QStringLiteral("m_textMessageIdToLastModifiedMap.toString()"),
        m_textMessageIdToLastModifiedMap.toString());
    return builder.toString();
}

} // namespace client_server_protocol
