/*
 * Builds, reads and writes the response that maps each room id to the checksum over that room's
 * attachment pages. SyncMessageForms reads and writes the body. The error is fixed to a default
 * ResponseError because the body carries none, and the default constructor leaves the map empty.
 */
#include "AttachmentSummaryChecksumsResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/SyncMessageForms.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SyncMessageForms;

namespace client_server_protocol {

AttachmentSummaryChecksumsResponse::AttachmentSummaryChecksumsResponse()
    : Response(NetworkMessageType::AttachmentSummaryChecksumsResponse)
{
}

// Held in a QMap, so iteration runs in ascending order of room id.
AttachmentSummaryChecksumsResponse::AttachmentSummaryChecksumsResponse(
    qint32 requestId, const QMap<qint64, QByteArray>& roomIdToChecksumMap)
    : Response(NetworkMessageType::AttachmentSummaryChecksumsResponse, requestId, ResponseError())
    , m_roomIdToChecksumMap(roomIdToChecksumMap)
{
}

AttachmentSummaryChecksumsResponse AttachmentSummaryChecksumsResponse::fromArgs(const ArgList& args)
{
    // An empty result means the body did not read, and the null response with an empty map is
    // returned instead.
    const auto items = SyncMessageForms::readSummaryChecksumsResponse(args);
    if (!items) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentSummaryChecksumsResponse();
    }
    return AttachmentSummaryChecksumsResponse(items->requestId, items->roomIdToChecksumMap);
}

ArgList AttachmentSummaryChecksumsResponse::toArgs() const
{
    return SyncMessageForms::summaryChecksumsResponseArgs(m_requestId, m_roomIdToChecksumMap);
}

QString AttachmentSummaryChecksumsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentSummaryChecksumsResponse::toString")),
        Response::toString());
    // checksumMapText turns the byte-array checksums into log text, instead of the raw bytes being
    // added.
    builder.add(
        QStringLiteral("m_roomIdToChecksumMap"), SyncMessageForms::checksumMapText(m_roomIdToChecksumMap));
    return builder.toString();
}

} // namespace client_server_protocol
