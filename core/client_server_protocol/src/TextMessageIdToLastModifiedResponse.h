#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"

namespace client_server_protocol {

// The last-modified times of a room's text messages whose ids lie in the
// requested range. Carries no error: its body has no error item.
class TextMessageIdToLastModifiedResponse : public Response
{
public:
    // The null response: room 0, the null range, an empty map.
    TextMessageIdToLastModifiedResponse();
    TextMessageIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
        const EntityIdRange& requestedTextMessageIdRange,
        const EntityIdToLastModifiedMap& textMessageIdToLastModifiedMap);

    qint64 roomId() const { return m_roomId; }
    const EntityIdRange& requestedTextMessageIdRange() const { return m_requestedTextMessageIdRange; }
    const EntityIdToLastModifiedMap& textMessageIdToLastModifiedMap() const
    {
        return m_textMessageIdToLastModifiedMap;
    }

    // [Int32 request id, Int64 room id, Int64 first id, Int64 last id,
    // ByteArray packed map]. The null object after a "Wrong args:" line when
    // an item is missing or of another type, or the map does not read.
    static TextMessageIdToLastModifiedResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    EntityIdRange m_requestedTextMessageIdRange;
    EntityIdToLastModifiedMap m_textMessageIdToLastModifiedMap;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessageIdToLastModifiedResponse)

} // namespace client_server_protocol
