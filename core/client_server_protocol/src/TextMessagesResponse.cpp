/*
 * Returns the messages found for a TextMessagesRequest, with the message set packed into one byte
 * array by TextMessageSerializer. toArgs fits that array to a frame and adds an empty third item.
 * fromArgs reads only the first two items and decodes the set. The default response with no
 * messages is logged and returned whenever the request id, the bytes or the set does not read.
 */
#include "TextMessagesResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

TextMessagesResponse::TextMessagesResponse()
    : Response(NetworkMessageType::TextMessagesResponse)
{
}

TextMessagesResponse::TextMessagesResponse(qint32 requestId, const TextMessageSet& textMessages)
    : Response(NetworkMessageType::TextMessagesResponse, requestId, ResponseError())
    , m_textMessages(textMessages)
{
}

TextMessagesResponse TextMessagesResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray textMessageBytes;
    TextMessageSet textMessages;
    // Item 2 is never read, so a body with only two items also parses.
    if (!args.get(0, &requestId) || !args.get(1, &textMessageBytes)
        || !TextMessageSerializer::fromByteArray(textMessageBytes, &textMessages)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // The default response has an empty set, so a failed read looks like "no messages found"
        // to anyone who does not check it.
        return TextMessagesResponse();
    }
    return TextMessagesResponse(requestId, textMessages);
}

ArgList TextMessagesResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // Cutting the set to fit the frame can drop messages, so the receiver may get fewer messages
    // than m_textMessages holds.
    args.append(TextMessageSerializer::toByteArrayWithinFrame(m_textMessages));
    // This empty third item is written for the body layout, and fromArgs skips it.
    args.append(QByteArray());
    return args;
}

QString TextMessagesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessagesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_textMessages.size()"), m_textMessages.size());
    return builder.toString();
}

} // namespace client_server_protocol
