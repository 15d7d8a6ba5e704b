#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "id_maps/EntityIdRange.h"

namespace client_server_protocol {

// Asks for the last-modified times of a room's text messages whose ids lie in a
// range: the step after a page's checksum differed.
class TextMessageIdToLastModifiedRequest : public Request
{
public:
    // The null request: room 0, the null range.
    TextMessageIdToLastModifiedRequest();
    TextMessageIdToLastModifiedRequest(
        qint32 requestId, qint64 roomId, const EntityIdRange& textMessageIdRange);

    qint64 roomId() const { return m_roomId; }
    const EntityIdRange& textMessageIdRange() const { return m_textMessageIdRange; }

    // [Int32 request id, Int64 room id, Int64 first id, Int64 last id]; the
    // range comes back non-null with its bounds as sent, in whatever order.
    // The null object after a "Wrong args:" line when an item is missing or
    // of another type.
    static TextMessageIdToLastModifiedRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    EntityIdRange m_textMessageIdRange;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessageIdToLastModifiedRequest)

} // namespace client_server_protocol
