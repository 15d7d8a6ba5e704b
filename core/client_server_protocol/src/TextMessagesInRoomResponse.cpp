#include "TextMessagesInRoomResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/AttachmentSerializer.h"
#include "impl/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

namespace {

// [Int32 n, then per entry in ascending id order Int64 message id and Int32
// count]; an empty map is the list [Int32 0].
QByteArray commentCountsToByteArray(const TextMessagesInRoomResponse::CommentCountByMessageId& counts)
{
    ArgList args;
    args.append(qint32(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        args.append(it.key());
        args.append(it.value());
    }
    return args.toByteArray();
}

// The reverse; logs nothing. False for bytes that are no list (empty bytes
// included: item 0 is required), a negative count, or fewer pairs than the
// count says. Items after the pairs are ignored; a repeated id keeps its
// later count. The count comes from the peer: the loop stops at the first
// pair that is not there, and nothing is sized from it.
bool commentCountsFromByteArray(
    const QByteArray& bytes, TextMessagesInRoomResponse::CommentCountByMessageId* counts)
{
    ArgList args;
    qint32 count = 0;
    if (!ArgList::fromByteArray(bytes, &args) || !args.get(0, &count) || count < 0) {
        return false;
    }
    TextMessagesInRoomResponse::CommentCountByMessageId result;
    for (qint64 i = 0; i < count; ++i) {
        qint64 textMessageId = 0;
        qint32 commentCount = 0;
        if (!args.get(1 + 2 * i, &textMessageId) || !args.get(2 + 2 * i, &commentCount)) {
            return false;
        }
        result.insert(textMessageId, commentCount);
    }
    *counts = result;
    return true;
}

} // namespace

TextMessagesInRoomResponse::TextMessagesInRoomResponse()
    : Response(NetworkMessageType::TextMessagesInRoomResponse)
    , m_roomId(0)
    , m_parentMessageId(0)
{
}

TextMessagesInRoomResponse::TextMessagesInRoomResponse(qint32 requestId, qint64 roomId,
    qint64 parentMessageId, const TextMessageSet& textMessages, const AttachmentSet& attachments,
    const CommentCountByMessageId& commentCountByMessageId)
    : Response(NetworkMessageType::TextMessagesInRoomResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_parentMessageId(parentMessageId)
    , m_textMessages(textMessages)
    , m_attachments(attachments)
    , m_commentCountByMessageId(commentCountByMessageId)
{
}

TextMessagesInRoomResponse TextMessagesInRoomResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 parentMessageId = 0;
    QByteArray textMessageBytes;
    QByteArray attachmentBytes;
    QByteArray commentCountBytes;
    TextMessageSet textMessages;
    AttachmentSet attachments;
    CommentCountByMessageId commentCountByMessageId;
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &parentMessageId)
        || !args.get(3, &textMessageBytes) || !args.get(4, &attachmentBytes)
        || !args.get(5, &commentCountBytes)
        || !TextMessageSerializer::fromByteArray(textMessageBytes, &textMessages)
        || !AttachmentSerializer::fromByteArray(attachmentBytes, &attachments)
        || !commentCountsFromByteArray(commentCountBytes, &commentCountByMessageId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TextMessagesInRoomResponse();
    }
    return TextMessagesInRoomResponse(
        requestId, roomId, parentMessageId, textMessages, attachments, commentCountByMessageId);
}

ArgList TextMessagesInRoomResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_parentMessageId);
    args.append(TextMessageSerializer::toByteArrayWithinFrame(m_textMessages));
    args.append(AttachmentSerializer::toByteArray(m_attachments));
    args.append(commentCountsToByteArray(m_commentCountByMessageId));
    return args;
}

QString TextMessagesInRoomResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessagesInRoomResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_parentMessageId"), m_parentMessageId);
    builder.add(QStringLiteral("m_textMessages.size()"), m_textMessages.size());
    builder.add(QStringLiteral("m_attachments.size()"), m_attachments.size());
    builder.add(QStringLiteral("m_commentCountByMessageId.size()"), m_commentCountByMessageId.size());
    return builder.toString();
}

} // namespace client_server_protocol
