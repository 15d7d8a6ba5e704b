/*
 * Builds, reads and prints the reply to a text message creation: a request id, a ResponseError and
 * the new message's id. Each constructor hands the message type to Response, and every path
 * without an id stores -1. fromArgs reads items in the order toArgs writes them, with the request
 * id and error first as requestIdAndErrorArgs puts them.
 */
#include "CreateTextMessageResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null response; -1 marks that no message was created.
CreateTextMessageResponse::CreateTextMessageResponse()
    : Response(NetworkMessageType::CreateTextMessageResponse),
      m_createdTextMessageId(-1)
{
}

// Success: an empty ResponseError together with the new id.
CreateTextMessageResponse::CreateTextMessageResponse(qint32 requestId, qint64 createdTextMessageId)
    : Response(NetworkMessageType::CreateTextMessageResponse, requestId, ResponseError()),
      m_createdTextMessageId(createdTextMessageId)
{
}

CreateTextMessageResponse::CreateTextMessageResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::CreateTextMessageResponse, requestId, error),
      m_createdTextMessageId(-1)
{
}

CreateTextMessageResponse CreateTextMessageResponse::fromArgs(const ArgList& args)
{
    // One hasError check after all three reads covers each of them: [5, errorBytes] with no third
    // item gives the null response.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const ResponseError error = ResponseError::fromByteArray(reader.readByteArray());
    const qint64 createdTextMessageId = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CreateTextMessageResponse();
    }
    // Built through the error constructor and then given the id, so a received reply keeps both
    // the error and the id exactly as sent.
    CreateTextMessageResponse response(requestId, error);
    response.m_createdTextMessageId = createdTextMessageId;
    return response;
}

ArgList CreateTextMessageResponse::toArgs() const
{
    ArgList args = requestIdAndErrorArgs();
    args.append(m_createdTextMessageId);
    return args;
}

QString CreateTextMessageResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateTextMessageResponse::toString")),
                            Response::toString());
    builder.add(QStringLiteral("m_createdTextMessageId"), m_createdTextMessageId);
    return builder.toString();
}

} // namespace client_server_protocol
