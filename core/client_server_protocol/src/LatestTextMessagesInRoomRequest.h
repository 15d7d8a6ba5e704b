#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for a room's text messages newer than the newest one the client
// holds, at most a given number, with their attachments; answered by
// LatestTextMessagesInRoomResponse.
class LatestTextMessagesInRoomRequest : public Request
{
public:
    // The null request: ids and limit 0.
    LatestTextMessagesInRoomRequest();
    LatestTextMessagesInRoomRequest(
        qint32 requestId, qint64 roomId, qint64 greaterThanTextMessageId, qint32 maxTextMessagesLimit);

    qint64 roomId() const { return m_roomId; }
    qint64 greaterThanTextMessageId() const { return m_greaterThanTextMessageId; }
    qint32 maxTextMessagesLimit() const { return m_maxTextMessagesLimit; }

    // [Int32 request id, Int64 room id, Int64 id, Int32 limit]. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static LatestTextMessagesInRoomRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_greaterThanTextMessageId;
    qint32 m_maxTextMessagesLimit;
};

HALVET_NETWORK_MESSAGE_CLASS(LatestTextMessagesInRoomRequest)

} // namespace client_server_protocol
