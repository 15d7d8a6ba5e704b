/*
 * Encodes and decodes the reply to a scalable-video frame, which carries the request id and the
 * server's time in milliseconds. Both constructors set the time explicitly, the default one to 0.
 * The full constructor passes a default ResponseError to the base. toArgs emits the base's id list
 * and appends the time, and fromArgs reads the two back from indexes 0 and 1.
 */
#include "TransmitSvcVideoFrameResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

TransmitSvcVideoFrameResponse::TransmitSvcVideoFrameResponse()
    : Response(NetworkMessageType::TransmitSvcVideoFrameResponse)
    , m_serverUtcTimestampInMillis(0)
{
}

TransmitSvcVideoFrameResponse::TransmitSvcVideoFrameResponse(
    qint32 requestId, qint64 serverUtcTimestampInMillis)
    : Response(NetworkMessageType::TransmitSvcVideoFrameResponse, requestId, ResponseError())
    , m_serverUtcTimestampInMillis(serverUtcTimestampInMillis)
{
}

TransmitSvcVideoFrameResponse TransmitSvcVideoFrameResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 serverUtcTimestampInMillis = 0;
    // If the id reads but the time does not, the id is discarded too and the default-built
    // response is returned.
    if (!args.get(0, &requestId) || !args.get(1, &serverUtcTimestampInMillis)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TransmitSvcVideoFrameResponse();
    }
    return TransmitSvcVideoFrameResponse(requestId, serverUtcTimestampInMillis);
}

ArgList TransmitSvcVideoFrameResponse::toArgs() const
{
    // Only the id list is used, with no error item, so the time sits at index 1, where fromArgs
    // looks for it.
    ArgList args = requestIdArgs();
    args.append(m_serverUtcTimestampInMillis);
    return args;
}

QString TransmitSvcVideoFrameResponse::toString() const
{
    // Response::toString() is handed to the builder along with the short class name, and this
    // class adds only the time.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TransmitSvcVideoFrameResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_serverUtcTimestampInMillis"), m_serverUtcTimestampInMillis);
    return builder.toString();
}

} // namespace client_server_protocol
