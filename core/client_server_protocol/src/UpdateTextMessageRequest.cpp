/*
 * Converts a request that replaces a text message's contents to and from a six-item list: request
 * id, message id, type as Int16, markup as Int8, text, and a properties blob. fromArgs reads each
 * item by index and stops at the first failure. It converts type and markup to their enums only
 * after all six items have been read. toArgs writes the same items in the same order with the same
 * integer widths, and toString logs the text in full but the blob only by its size.
 */
#include "UpdateTextMessageRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UpdateTextMessageRequest::UpdateTextMessageRequest()
    : Request(NetworkMessageType::UpdateTextMessageRequest)
    , m_textMessageId(0)
    , m_textMessageType(TextMessageType::Regular)
    , m_textMarkupType(TextMarkupType::TextPlain)
{
}

// Members are initialized in declaration order (id, text, properties, type, markup), not in
// parameter order. None of them depends on another, so the difference has no effect.
UpdateTextMessageRequest::UpdateTextMessageRequest(qint32 requestId, qint64 textMessageId,
    TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
    const QByteArray& properties)
    : Request(NetworkMessageType::UpdateTextMessageRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_text(text)
    , m_properties(properties)
    , m_textMessageType(textMessageType)
    , m_textMarkupType(textMarkupType)
{
}

UpdateTextMessageRequest UpdateTextMessageRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 textMessageId = 0;
    // Type and markup arrive as raw integers and become enums only once the whole list has passed.
    qint16 textMessageType = 0;
    qint8 textMarkupType = 0;
    QString text;
    QByteArray properties;
    // The || chain stops at the first failed get, and no partly filled request is ever returned.
    if (!args.get(0, &requestId) || !args.get(1, &textMessageId) || !args.get(2, &textMessageType)
        || !args.get(3, &textMarkupType) || !args.get(4, &text) || !args.get(5, &properties)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UpdateTextMessageRequest();
    }
    // The two conversions are independent: a known markup with an unknown type keeps the markup,
    // and only the type falls back.
    const TextMarkupType markup = TextMarkupType::fromInt(textMarkupType);
    const TextMessageType type = TextMessageType::fromInt(textMessageType);
    return UpdateTextMessageRequest(requestId, textMessageId, type, markup, text, properties);
}

ArgList UpdateTextMessageRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_textMessageId);
    // These widths must match fromArgs: Int16 for the type at index 2 and Int8 for the markup at
    // index 3.
    args.append(qint16(m_textMessageType.toInt()));
    args.append(qint8(m_textMarkupType.toInt()));
    args.append(m_text);
    args.append(m_properties);
    return args;
}

QString UpdateTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UpdateTextMessageRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    builder.add(QStringLiteral("m_textMessageType.name()"), m_textMessageType.name());
    builder.add(QStringLiteral("m_textMarkupType.name()"), m_textMarkupType.name());
    // The text is logged as is, unlike the properties blob.
    builder.add(QStringLiteral("m_text"), m_text);
    builder.add(QStringLiteral("m_properties.size()"), m_properties.size());
    return builder.toString();
}

} // namespace client_server_protocol
