/*
 * Holds a user's reaction to one text message and converts it to and from the wire form. fromArgs
 * reads the three items through an ArgReader and returns the null request if any read fails.
 * toArgs writes the items in the same order, and toString prints them for logs.
 */
#include "SetTextMessageUserReactionRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetTextMessageUserReactionRequest::SetTextMessageUserReactionRequest()
    : Request(NetworkMessageType::SetTextMessageUserReactionRequest)
    , m_textMessageId(-1)
{
}

SetTextMessageUserReactionRequest::SetTextMessageUserReactionRequest(
    qint32 requestId, qint64 textMessageId, const QString& reactionUnicodeText)
    : Request(NetworkMessageType::SetTextMessageUserReactionRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_reactionUnicodeText(reactionUnicodeText)
{
}

SetTextMessageUserReactionRequest SetTextMessageUserReactionRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    const QString reactionUnicodeText = reader.readString();
    // Unlike siblings that dump the whole argument list, this logs only the reader's own error
    // text.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return SetTextMessageUserReactionRequest();
    }
    return SetTextMessageUserReactionRequest(requestId, textMessageId, reactionUnicodeText);
}

ArgList SetTextMessageUserReactionRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_textMessageId);
    // The reaction text is sent exactly as stored; neither side trims or checks it.
    args.append(m_reactionUnicodeText);
    return args;
}

QString SetTextMessageUserReactionRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetTextMessageUserReactionRequest::toString")));
    // Prints the request id but not the null flag. A null request shows up by its text message id
    // of -1.
    builder.add(QStringLiteral("m_requestId"), m_requestId);
    builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    builder.add(QStringLiteral("m_reactionUnicodeText"), m_reactionUnicodeText);
    return builder.toString();
}

} // namespace client_server_protocol
