#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "sets/AttachmentSet.h"
#include "sets/TextMessageSet.h"

#include <QMap>

namespace client_server_protocol {

// The page a TextMessagesInRoomRequest asked for: the messages, their
// attachments and the comment count of each message. Carries no error: it
// is only built for a page that was read, and its body has no error item.
class TextMessagesInRoomResponse : public Response
{
public:
    using CommentCountByMessageId = QMap<qint64, qint32>;

    // The null response: ids 0, nothing in the page.
    TextMessagesInRoomResponse();
    TextMessagesInRoomResponse(qint32 requestId, qint64 roomId, qint64 parentMessageId,
        const TextMessageSet& textMessages, const AttachmentSet& attachments,
        const CommentCountByMessageId& commentCountByMessageId);

    qint64 roomId() const { return m_roomId; }
    qint64 parentMessageId() const { return m_parentMessageId; }
    const TextMessageSet& textMessages() const { return m_textMessages; }
    const AttachmentSet& attachments() const { return m_attachments; }
    const CommentCountByMessageId& commentCountByMessageId() const { return m_commentCountByMessageId; }

    // [Int32 request id, Int64 room id, Int64 parent id, ByteArray message
    // list, ByteArray attachment list, ByteArray comment counts]. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type, or when one of the three forms does not read.
    static TextMessagesInRoomResponse fromArgs(const ArgList& args);
    // The message list is cut to fit the frame (the client asks again from
    // the last id it got), with a warning naming how many were left out.
    ArgList toArgs() const override;
    // Sizes only.
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_parentMessageId;
    TextMessageSet m_textMessages;
    AttachmentSet m_attachments;
    CommentCountByMessageId m_commentCountByMessageId;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessagesInRoomResponse)

} // namespace client_server_protocol
