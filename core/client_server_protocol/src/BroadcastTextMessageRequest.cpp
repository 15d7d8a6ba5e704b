/*
 * Converts a broadcast text message request between its object form and a six-item wire list, and
 * renders it for logs. After the requestIdArgs prefix, toArgs writes the recipients as bytes, the
 * type as Int16, the markup as Int8, then the text and the properties. fromArgs reads them with
 * ArgReader in that same order. The widths and the order on both sides must stay in step.
 */
#include "BroadcastTextMessageRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null request fixes the enums to Regular and TextPlain; the recipients, text and properties
// take their default-constructed values.
BroadcastTextMessageRequest::BroadcastTextMessageRequest()
    : Request(NetworkMessageType::BroadcastTextMessageRequest)
    , m_textMessageType(TextMessageType::Regular)
    , m_textMarkupType(TextMarkupType::TextPlain)
{
}

BroadcastTextMessageRequest::BroadcastTextMessageRequest(qint32 requestId,
    const TextMessageBroadcastRecipients& recipients, TextMessageType textMessageType,
    TextMarkupType textMarkupType, const QString& text, const QByteArray& properties)
    : Request(NetworkMessageType::BroadcastTextMessageRequest, requestId)
    , m_recipients(recipients)
    , m_textMessageType(textMessageType)
    , m_textMarkupType(textMarkupType)
    , m_text(text)
    , m_properties(properties)
{
}

BroadcastTextMessageRequest BroadcastTextMessageRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    // The reads run in sequence, and the single hasError check after the last one covers all six,
    // so any bad item ends the same way.
    const qint32 requestId = reader.readInt32();
    const QByteArray recipientBytes = reader.readByteArray();
    const qint16 typeValue = reader.readInt16();
    const qint8 markupValue = reader.readInt8();
    const QString text = reader.readString();
    const QByteArray properties = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return BroadcastTextMessageRequest();
    }
    // The enums and the recipients are decoded only after every item has been read without error,
    // so a malformed list returns before any of their fallback lines can be logged.
    const TextMarkupType textMarkupType = TextMarkupType::fromInt(markupValue);
    const TextMessageType textMessageType = TextMessageType::fromInt(typeValue);
    return BroadcastTextMessageRequest(requestId,
        TextMessageBroadcastRecipients::fromByteArray(recipientBytes), textMessageType, textMarkupType, text,
        properties);
}

ArgList BroadcastTextMessageRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_recipients.toByteArray());
    // The widths match fromArgs, with 16 bits for the type and 8 for the markup, so the casts here
    // and the reads there must change together.
    args.append(qint16(m_textMessageType.toInt()));
    args.append(qint8(m_textMarkupType.toInt()));
    args.append(m_text);
    args.append(m_properties);
    return args;
}

QString BroadcastTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::BroadcastTextMessageRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_recipients.toString()"), m_recipients.toString());
    builder.add(QStringLiteral("m_textMessageType.name()"), m_textMessageType.name());
    builder.add(QStringLiteral("m_textMarkupType.name()"), m_textMarkupType.name());
    // The text is logged in full; only the length of the properties appears.
    builder.add(QStringLiteral("m_text"), m_text);
    builder.add(QStringLiteral("m_properties.length()"), m_properties.length());
    return builder.toString();
}

} // namespace client_server_protocol
