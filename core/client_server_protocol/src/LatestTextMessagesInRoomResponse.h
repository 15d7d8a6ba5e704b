#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "sets/AttachmentSet.h"
#include "sets/TextMessageSet.h"

namespace client_server_protocol {

// A room's text messages newer than the client's newest, with their
// attachments. Its body has no error item.
class LatestTextMessagesInRoomResponse : public Response
{
public:
    // The null response: room 0, no messages.
    LatestTextMessagesInRoomResponse();
    // NoError.
    LatestTextMessagesInRoomResponse(qint32 requestId, qint64 roomId, const TextMessageSet& textMessages,
        const AttachmentSet& attachments);

    qint64 roomId() const { return m_roomId; }
    const TextMessageSet& textMessages() const { return m_textMessages; }
    const AttachmentSet& attachments() const { return m_attachments; }

    // [Int32 request id, Int64 room id, ByteArray message list, (reserved),
    // ByteArray attachment list]. The fourth item must exist but is never
    // read. The null object after a "Wrong args:" line when an item that is
    // read is missing or of another type, or a list does not read.
    static LatestTextMessagesInRoomResponse fromArgs(const ArgList& args);
    // Always five items, the fourth an empty ByteArray. The messages are cut
    // to fit a frame like every message list the server sends (the client
    // asks again from the last id it got), with a warning naming how many
    // were left out: the messages written and their attachments together
    // take at most TextMessageSerializer::MaxListSizeInFrame bytes, and the
    // attachments of messages left out are left out too. Attachments of no
    // message in the set go only when the whole set went and they fit.
    ArgList toArgs() const override;
    // Sizes only.
    QString toString() const override;

private:
    qint64 m_roomId;
    TextMessageSet m_textMessages;
    AttachmentSet m_attachments;
};

HALVET_NETWORK_MESSAGE_CLASS(LatestTextMessagesInRoomResponse)

} // namespace client_server_protocol
