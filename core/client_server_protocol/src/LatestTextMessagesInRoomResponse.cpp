#include "LatestTextMessagesInRoomResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/AttachmentSerializer.h"
#include "impl/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>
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
    // The client's limit alone does not bound the body: a room's messages can
    // be long, and a body past the frame limit would never reach the client.
    int serializedCount = 0;
    const QByteArray textMessageBytes = TextMessageSerializer::toByteArray(
        m_textMessages, TextMessageSerializer::MaxListSizeInFrame, &serializedCount);
    AttachmentSet attachments = m_attachments;
    if (serializedCount < m_textMessages.size()) {
        qWarning() << m_textMessages.size() - serializedCount
                   << "TextMessages were not serialized due to buffer overflow.";
        QSet<qint64> writtenIds;
        for (qsizetype i = 0; i < serializedCount; ++i) {
            writtenIds.insert(m_textMessages.textMessages().at(i).textMessageId());
        }
        QList<Attachment> kept;
        for (const Attachment& attachment : m_attachments) {
            if (writtenIds.contains(attachment.textMessageId())) {
                kept.append(attachment);
            }
        }
        attachments = AttachmentSet(kept);
    }

    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(textMessageBytes);
    args.append(QByteArray());
    args.append(AttachmentSerializer::toByteArray(attachments));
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
