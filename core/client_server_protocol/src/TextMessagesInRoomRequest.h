#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// One page of the messages of a room's main thread, or of the comments under
// one message, continuing from a boundary id in either direction. The server
// builds it too, for the Web API.
class TextMessagesInRoomRequest : public Request
{
public:
    // m_direction: Next lists the messages after the boundary id, any other
    // value those before it.
    enum Direction : qint32
    {
        Previous = 0,
        Next = 1
    };

    // The most messages one page is built from, whatever the client asks:
    // the engine loads every message it is asked for before the response cuts
    // them to the frame. What the handler passes on is
    // boundedMaxTextMessagesLimit().
    static constexpr qint32 MaxTextMessagesLimit = 1000;

    // The null request: ids and limit 0, Previous.
    TextMessagesInRoomRequest();
    TextMessagesInRoomRequest(qint32 requestId, qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, qint32 maxTextMessagesLimit, qint32 direction);

    qint64 roomId() const { return m_roomId; }
    qint64 parentTextMessageId() const { return m_parentTextMessageId; }
    qint64 boundaryTextMessageId() const { return m_boundaryTextMessageId; }
    // As the client sent it.
    qint32 maxTextMessagesLimit() const { return m_maxTextMessagesLimit; }
    // The limit within 0 .. MaxTextMessagesLimit.
    qint32 boundedMaxTextMessagesLimit() const;
    qint32 direction() const { return m_direction; }

    // [Int32 request id, Int64 room id, Int64 parent id, Int64 boundary id,
    // Int32 limit, Bool true for Next]. The null object after a "Wrong args:"
    // line when an item is missing or of another type.
    static TextMessagesInRoomRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_parentTextMessageId;
    qint64 m_boundaryTextMessageId;
    qint32 m_maxTextMessagesLimit;
    qint32 m_direction;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessagesInRoomRequest)

} // namespace client_server_protocol
