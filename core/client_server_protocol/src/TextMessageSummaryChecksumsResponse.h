#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

#include <QByteArray>
#include <QMap>

namespace client_server_protocol {

// One text-message summary checksum per room. Carries no error: its body has no
// error item.
class TextMessageSummaryChecksumsResponse : public Response
{
public:
    // The null response: no rooms.
    TextMessageSummaryChecksumsResponse();
    TextMessageSummaryChecksumsResponse(
        qint32 requestId, const QMap<qint64, QByteArray>& roomIdToChecksumMap);

    const QMap<qint64, QByteArray>& roomIdToChecksumMap() const { return m_roomIdToChecksumMap; }

    // [Int32 request id, ByteArray map: Int64 room id and ByteArray checksum
    // per entry]. A room given twice keeps its later checksum. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type, or the map does not read.
    static TextMessageSummaryChecksumsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Checksums in lower-case hex.
    QString toString() const override;

private:
    QMap<qint64, QByteArray> m_roomIdToChecksumMap;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessageSummaryChecksumsResponse)

} // namespace client_server_protocol
