/*
 * Carries one room's page list back to the client and turns it into the ArgList body and back.
 * fromArgs and toArgs hand the item layout and the page-list encoding to SyncMessageForms, which
 * keeps the two directions symmetric. A failed read gives the default object and never a partly
 * filled one. The filled constructor passes a default ResponseError, so a parsed or built response
 * carries no error of its own.
 */
#include "TextMessagePagesResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

TextMessagePagesResponse::TextMessagePagesResponse()
    : Response(NetworkMessageType::TextMessagePagesResponse)
    , m_roomId(0)
{
}

TextMessagePagesResponse::TextMessagePagesResponse(
    qint32 requestId, qint64 roomId, const EntityPageList& textMessagePages)
    : Response(NetworkMessageType::TextMessagePagesResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_textMessagePages(textMessagePages)
{
}

TextMessagePagesResponse TextMessagePagesResponse::fromArgs(const ArgList& args)
{
    const auto items = SyncMessageForms::readPagesResponse(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // The full body is logged, and the default response with room 0 and an empty page list
        // takes the place of the unreadable one.
        return TextMessagePagesResponse();
    }
    return TextMessagePagesResponse(items->requestId, items->roomId, items->pages);
}

ArgList TextMessagePagesResponse::toArgs() const
{
    return SyncMessageForms::pagesResponseArgs(m_requestId, m_roomId, m_textMessagePages);
}

QString TextMessagePagesResponse::toString() const
{
    // Response::toString() is passed as the base text, so the inherited request and error state
    // print ahead of the room and page fields.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessagePagesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_textMessagePages.toString()"), m_textMessagePages.toString());
    return builder.toString();
}

} // namespace client_server_protocol
