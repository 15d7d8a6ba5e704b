/*
 * Converts the request that creates a text message's attachment to and from an ArgList. fromArgs
 * reads five fixed indexes with args.get, and toArgs appends the same five in that order, so an
 * index change must be made on both sides. Any unreadable item gives the null request after
 * logging the list. toString lists the message id before the room id, unlike the wire order.
 */
#include "CreateAttachmentRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// Every number is zeroed, so the null request carries no usable room, message or size.
CreateAttachmentRequest::CreateAttachmentRequest()
    : Request(NetworkMessageType::CreateAttachmentRequest)
    , m_roomId(0)
    , m_textMessageId(0)
    , m_fileSize(0)
{
}

CreateAttachmentRequest::CreateAttachmentRequest(
    qint32 requestId, qint64 roomId, qint64 textMessageId, const QString& fileName, qint64 fileSize)
    : Request(NetworkMessageType::CreateAttachmentRequest, requestId)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
    , m_fileName(fileName)
    , m_fileSize(fileSize)
{
}

CreateAttachmentRequest CreateAttachmentRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 textMessageId = 0;
    QString fileName;
    qint64 fileSize = 0;
    // The gets short-circuit left to right. The first missing or mistyped item stops reading and
    // leads to the null object. Items past index 4 are never looked at.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &textMessageId)
        || !args.get(3, &fileName) || !args.get(4, &fileSize)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CreateAttachmentRequest();
    }
    return CreateAttachmentRequest(requestId, roomId, textMessageId, fileName, fileSize);
}

ArgList CreateAttachmentRequest::toArgs() const
{
    // requestIdArgs provides index 0, so the room id lands at index 1, as fromArgs reads it.
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_textMessageId);
    args.append(m_fileName);
    args.append(m_fileSize);
    return args;
}

QString CreateAttachmentRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CreateAttachmentRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_fileName"), m_fileName);
    builder.add(QStringLiteral("m_fileSize"), m_fileSize);
    return builder.toString();
}

} // namespace client_server_protocol
