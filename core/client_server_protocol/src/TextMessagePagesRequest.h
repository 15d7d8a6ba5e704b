#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for a room's text messages described as pages of the given size, each
// an id range with its checksum; answered by TextMessagePagesResponse.
class TextMessagePagesRequest : public Request
{
public:
    // The null request: room 0, page size 0.
    TextMessagePagesRequest();
    TextMessagePagesRequest(qint32 requestId, qint64 roomId, qint32 textMessagesPerPage);

    qint64 roomId() const { return m_roomId; }
    // As the client sent it.
    qint32 textMessagesPerPage() const { return m_textMessagesPerPage; }
    // The page size to build the response with: the one sent, or the default
    // 10 when that is 0 or less (which would give one page per message).
    qint32 boundedTextMessagesPerPage() const;

    // [Int32 request id, Int64 room id, Int32 page size]. The page size is
    // read only from a body of exactly three items, else it is 10. The null
    // object after a "Wrong args:" line when an item that is read does not
    // fit.
    static TextMessagePagesRequest fromArgs(const ArgList& args);
    // Always all three items.
    ArgList toArgs() const override;
    // Always shows the null flag as a pair of its own ("isNull()=...").
    QString toString() const override;

private:
    qint64 m_roomId;
    qint32 m_textMessagesPerPage;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessagePagesRequest)

} // namespace client_server_protocol
