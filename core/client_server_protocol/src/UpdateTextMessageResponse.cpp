/*
 * Encodes and decodes the reply to a text-message update, which carries the request id, an error
 * item, and the id of the updated message. Unlike the frame responses, its list includes the error
 * item. requestIdAndErrorArgs writes it, and fromArgs reads it back as a byte array through
 * ResponseError::fromByteArray. The updated id is -1 whenever the reply is built without one, both
 * in the null response and in the error constructor.
 */
#include "UpdateTextMessageResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UpdateTextMessageResponse::UpdateTextMessageResponse()
    : Response(NetworkMessageType::UpdateTextMessageResponse),
      m_updatedTextMessageId(-1)
{
}

UpdateTextMessageResponse::UpdateTextMessageResponse(qint32 requestId, qint64 updatedTextMessageId)
    : Response(NetworkMessageType::UpdateTextMessageResponse, requestId, ResponseError()),
      m_updatedTextMessageId(updatedTextMessageId)
{
}

// The error form leaves the message id at -1; fromArgs later overwrites it with whatever was sent.
UpdateTextMessageResponse::UpdateTextMessageResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::UpdateTextMessageResponse, requestId, error),
      m_updatedTextMessageId(-1)
{
}

UpdateTextMessageResponse UpdateTextMessageResponse::fromArgs(const ArgList& args)
{
    // Reads go in sequence: the id at index 0, the error bytes at 1, and the updated id at 2,
    // matching the order toArgs writes them.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // fromByteArray runs even when the read has failed; its result is then discarded, because
    // hasError leads to the null response.
    const ResponseError error = ResponseError::fromByteArray(reader.readByteArray());
    const qint64 updatedTextMessageId = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UpdateTextMessageResponse();
    }
    // The error constructor keeps the decoded error. The updated id is then set directly, since no
    // constructor takes both an error and an id.
    UpdateTextMessageResponse response(requestId, error);
    response.m_updatedTextMessageId = updatedTextMessageId;
    return response;
}

ArgList UpdateTextMessageResponse::toArgs() const
{
    ArgList args = requestIdAndErrorArgs();
    // The updated id is appended in every case, -1 included, so an error reply still gives
    // fromArgs a third item to read.
    args.append(m_updatedTextMessageId);
    return args;
}

QString UpdateTextMessageResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UpdateTextMessageResponse::toString")),
                            Response::toString());
    builder.add(QStringLiteral("m_updatedTextMessageId"), m_updatedTextMessageId);
    return builder.toString();
}

} // namespace client_server_protocol
