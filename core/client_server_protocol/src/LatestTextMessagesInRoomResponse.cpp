#include "LatestTextMessagesInRoomResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/AttachmentSerializer.h"
#include "impl/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QHash>
#include <QSet>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

LatestTextMessagesInRoomResponse::LatestTextMessagesInRoomResponse()
    : Response(NetworkMessageType::LatestTextMessagesInRoomResponse)
    , m_roomId(0)
{
}

LatestTextMessagesInRoomResponse::LatestTextMessagesInRoomResponse(
    qint32 requestId, qint64 roomId, const TextMessageSet& textMessages, const AttachmentSet& attachments)
    : Response(NetworkMessageType::LatestTextMessagesInRoomResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_textMessages(textMessages)
    , m_attachments(attachments)
{
}

LatestTextMessagesInRoomResponse LatestTextMessagesInRoomResponse::fromArgs(const ArgList& args)
{
    constexpr qint64 kAttachmentsIndex = 4;
    qint32 requestId = 0;
    qint64 roomId = 0;
    QByteArray textMessageBytes;
    QByteArray attachmentBytes;
    TextMessageSet textMessages;
    AttachmentSet attachments;
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &textMessageBytes)
        || !args.get(kAttachmentsIndex, &attachmentBytes)
        || !TextMessageSerializer::fromByteArray(textMessageBytes, &textMessages)
        || !AttachmentSerializer::fromByteArray(attachmentBytes, &attachments)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return LatestTextMessagesInRoomResponse();
    }
    return LatestTextMessagesInRoomResponse(requestId, roomId, textMessages, attachments);
}

ArgList LatestTextMessagesInRoomResponse::toArgs() const
{
    // The client's limit alone does not bound the body: messages can be long
    // and carry many attachments, and a body past the frame limit would never
    // reach the client. The two lists together keep to the budget of every
    // message list the server sends: the longest run of messages from the
    // first that fits with the attachments of each. The client asks again
    // from the last id it got.
    constexpr qint64 kItemHeaderSize = 5; // a ByteArray item's tag and 32-bit length
    const qint64 budget = TextMessageSerializer::MaxListSizeInFrame;

    QList<QByteArray> attachmentForms;
    attachmentForms.reserve(m_attachments.size());
    QHash<qint64, qint64> attachmentBytesByTextMessageId;
    qint64 allAttachmentBytes = 0;
    for (const Attachment& attachment : m_attachments) {
        attachmentForms.append(AttachmentSerializer::toByteArray(attachment));
        const qint64 itemSize = kItemHeaderSize + attachmentForms.constLast().size();
        attachmentBytesByTextMessageId[attachment.textMessageId()] += itemSize;
        allAttachmentBytes += itemSize;
    }

    ArgList textMessageItems;
    QSet<qint64> writtenIds;
    qint64 size = 0;
    QSet<qint64> setIds;
    qint64 attachmentBytesOfSet = 0;
    for (const TextMessage& textMessage : m_textMessages) {
        setIds.insert(textMessage.textMessageId());
        attachmentBytesOfSet += attachmentBytesByTextMessageId.value(textMessage.textMessageId());
    }
    for (const TextMessage& textMessage : m_textMessages) {
        const QByteArray form = TextMessageSerializer::toByteArray(textMessage);
        const qint64 cost = kItemHeaderSize + form.size()
            + attachmentBytesByTextMessageId.value(textMessage.textMessageId());
        if (size + cost > budget) {
            break;
        }
        size += cost;
        textMessageItems.append(form);
        writtenIds.insert(textMessage.textMessageId());
    }
    const qsizetype writtenCount = writtenIds.size();
    if (writtenCount < m_textMessages.size()) {
        qWarning() << m_textMessages.size() - writtenCount
                   << "TextMessages were not serialized due to buffer overflow.";
    }
    // Attachments of no message in the set go only with a whole set that
    // leaves room for them.
    const bool keepsOtherAttachments = writtenCount == m_textMessages.size()
        && size + (allAttachmentBytes - attachmentBytesOfSet) <= budget;

    ArgList attachmentItems;
    qsizetype index = 0;
    for (const Attachment& attachment : m_attachments) {
        const qint64 textMessageId = attachment.textMessageId();
        if (writtenIds.contains(textMessageId)
            || (keepsOtherAttachments && !setIds.contains(textMessageId))) {
            attachmentItems.append(attachmentForms.at(index));
        }
        ++index;
    }

    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(textMessageItems.toByteArray());
    args.append(QByteArray());
    args.append(attachmentItems.toByteArray());
    return args;
}

QString LatestTextMessagesInRoomResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::LatestTextMessagesInRoomResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_textMessages.size()"), m_textMessages.size());
    builder.add(QStringLiteral("m_attachments.size()"), m_attachments.size());
    return builder.toString();
}

} // namespace client_server_protocol
