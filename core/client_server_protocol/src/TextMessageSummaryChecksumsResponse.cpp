/*
 * Carries one summary checksum per room id and turns the map into the ArgList body and back.
 * SyncMessageForms encodes the map in toArgs and decodes it in fromArgs, and it also renders the
 * map for logging. A map that does not read gives the default response with an empty map. The QMap
 * keeps the room ids in ascending order, so iteration over the map follows that order.
 */
#include "TextMessageSummaryChecksumsResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

TextMessageSummaryChecksumsResponse::TextMessageSummaryChecksumsResponse()
    : Response(NetworkMessageType::TextMessageSummaryChecksumsResponse)
{
}

TextMessageSummaryChecksumsResponse::TextMessageSummaryChecksumsResponse(
    qint32 requestId, const QMap<qint64, QByteArray>& roomIdToChecksumMap)
    : Response(NetworkMessageType::TextMessageSummaryChecksumsResponse, requestId, ResponseError())
    , m_roomIdToChecksumMap(roomIdToChecksumMap)
{
}

TextMessageSummaryChecksumsResponse TextMessageSummaryChecksumsResponse::fromArgs(const ArgList& args)
{
    const auto items = SyncMessageForms::readSummaryChecksumsResponse(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // An empty map here can mean either a failed read or a server with no rooms. The "Wrong
        // args:" log line is the only thing that tells the two apart.
        return TextMessageSummaryChecksumsResponse();
    }
    return TextMessageSummaryChecksumsResponse(items->requestId, items->roomIdToChecksumMap);
}

ArgList TextMessageSummaryChecksumsResponse::toArgs() const
{
    return SyncMessageForms::summaryChecksumsResponseArgs(m_requestId, m_roomIdToChecksumMap);
}

QString TextMessageSummaryChecksumsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessageSummaryChecksumsResponse::toString")),
        Response::toString());
    // The checksums are raw bytes, so they go through checksumMapText to become readable and are
    // not added as they are.
    builder.add(
        QStringLiteral("m_roomIdToChecksumMap"), SyncMessageForms::checksumMapText(m_roomIdToChecksumMap));
    return builder.toString();
}

} // namespace client_server_protocol
