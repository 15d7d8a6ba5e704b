/*
 * Converts the request that creates a text message in a room to and from an ArgList. toArgs
 * narrows the two enums to 16-bit and 8-bit integers, and fromArgs reads them back at those widths
 * and converts them with fromInt. The wire types of items 3 and 4 must therefore stay in step on
 * both sides. Unreadable input gives the null request after logging the list. toString logs the
 * text in full but only the length of the properties.
 */
#include "CreateTextMessageRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null request uses Regular and TextPlain so the enum fields hold defined values even for bad
// input.
CreateTextMessageRequest::CreateTextMessageRequest()
    : Request(NetworkMessageType::CreateTextMessageRequest)
    , m_roomId(0)
    , m_parentTextMessageId(0)
    , m_textMessageType(TextMessageType::Regular)
    , m_textMarkupType(TextMarkupType::TextPlain)
{
}

CreateTextMessageRequest::CreateTextMessageRequest(qint32 requestId, qint64 roomId,
    qint64 parentTextMessageId, TextMessageType textMessageType, TextMarkupType textMarkupType,
    const QString& text, const QByteArray& properties)
    : Request(NetworkMessageType::CreateTextMessageRequest, requestId)
    , m_roomId(roomId)
    , m_parentTextMessageId(parentTextMessageId)
    , m_text(text)
    , m_properties(properties)
    , m_textMessageType(textMessageType)
    , m_textMarkupType(textMarkupType)
{
}

CreateTextMessageRequest CreateTextMessageRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 parentTextMessageId = 0;
    // These widths must match what toArgs appends: qint16 for the message type and qint8 for the
    // markup. A get into another width fails the type check.
    qint16 textMessageType = 0;
    qint8 textMarkupType = 0;
    QString text;
    QByteArray properties;
    // Seven indexed reads that short-circuit. Any missing or mistyped item from 0 to 6 gives the
    // null object.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &parentTextMessageId)
        || !args.get(3, &textMessageType) || !args.get(4, &textMarkupType) || !args.get(5, &text)
        || !args.get(6, &properties)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CreateTextMessageRequest();
    }
    // The raw integers are turned into enum values only after every item has read successfully.
    const TextMarkupType markup = TextMarkupType::fromInt(textMarkupType);
    const TextMessageType type = TextMessageType::fromInt(textMessageType);
    return CreateTextMessageRequest(requestId, roomId, parentTextMessageId, type, markup, text, properties);
}

ArgList CreateTextMessageRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_parentTextMessageId);
    // The casts fix the wire widths at 16 and 8 bits, which fromArgs reads back at the same sizes.
    args.append(qint16(m_textMessageType.toInt()));
    args.append(qint8(m_textMarkupType.toInt()));
    args.append(m_text);
    args.append(m_properties);
    return args;
}

QString CreateTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CreateTextMessageRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_parentTextMessageId"), m_parentTextMessageId);
    builder.add(QStringLiteral("m_textMessageType.name()"), m_textMessageType.name());
    builder.add(QStringLiteral("m_textMarkupType.name()"), m_textMarkupType.name());
    builder.add(QStringLiteral("m_text"), m_text);
    // Properties are opaque bytes, so only their length is logged.
    builder.add(QStringLiteral("m_properties.length()"), m_properties.length());
    return builder.toString();
}

} // namespace client_server_protocol
