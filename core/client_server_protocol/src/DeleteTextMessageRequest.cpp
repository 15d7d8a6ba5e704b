/*
 * Reads and writes the request naming one text message to delete, as a request id and a 64-bit
 * message id. Any failed read gives the null request with id 0 after logging the whole list.
 */
#include "DeleteTextMessageRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

DeleteTextMessageRequest::DeleteTextMessageRequest()
    : Request(NetworkMessageType::DeleteTextMessageRequest)
    , m_textMessageId(0)
{
}

DeleteTextMessageRequest::DeleteTextMessageRequest(qint32 requestId, qint64 textMessageId)
    : Request(NetworkMessageType::DeleteTextMessageRequest, requestId)
    , m_textMessageId(textMessageId)
{
}

DeleteTextMessageRequest DeleteTextMessageRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 textMessageId = 0;
    // [3, 99] deletes message 99; [3], or a string in place of 99, gives the null request.
    if (!args.get(0, &requestId) || !args.get(1, &textMessageId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return DeleteTextMessageRequest();
    }
    return DeleteTextMessageRequest(requestId, textMessageId);
}

ArgList DeleteTextMessageRequest::toArgs() const
{
    // Same order as fromArgs reads: request id, then message id.
    ArgList args = requestIdArgs();
    args.append(m_textMessageId);
    return args;
}

QString DeleteTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::DeleteTextMessageRequest::toString")));
    // Prints the null flag and the message id only.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    return builder.toString();
}

} // namespace client_server_protocol
