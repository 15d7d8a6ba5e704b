#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "page_list/EntityPageList.h"

namespace client_server_protocol {

// The text-message pages of the room a TextMessagePagesRequest named, each an id range with
// its checksum. Carries no error: its body has no error item.
class TextMessagePagesResponse : public Response
{
public:
    // The null response: room 0, no pages.
    TextMessagePagesResponse();
    TextMessagePagesResponse(qint32 requestId, qint64 roomId, const EntityPageList& textMessagePages);

    qint64 roomId() const { return m_roomId; }
    const EntityPageList& textMessagePages() const { return m_textMessagePages; }

    // [Int32 request id, Int64 room id, ByteArray page list]. The null object
    // after a "Wrong args:" line when an item is missing or of another type,
    // or the page list does not read.
    static TextMessagePagesResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    EntityPageList m_textMessagePages;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessagePagesResponse)

} // namespace client_server_protocol
