/*
 * Serializes the camera-frame reply, whose body is nothing but the request id. toArgs returns the
 * base's id list unchanged and fromArgs reads only index 0, so the two stay symmetric. toString
 * adds no fields beyond the base text.
 */
#include "TransmitVideoFrameResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

TransmitVideoFrameResponse::TransmitVideoFrameResponse()
    : Response(NetworkMessageType::TransmitVideoFrameResponse)
{
}

// The error is left at its default, and toArgs never writes it.
TransmitVideoFrameResponse::TransmitVideoFrameResponse(qint32 requestId)
    : Response(NetworkMessageType::TransmitVideoFrameResponse, requestId, ResponseError())
{
}

TransmitVideoFrameResponse TransmitVideoFrameResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    // Only the first item is checked: it must be an Int32.
    if (!args.get(0, &requestId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TransmitVideoFrameResponse();
    }
    return TransmitVideoFrameResponse(requestId);
}

ArgList TransmitVideoFrameResponse::toArgs() const
{
    // Nothing is appended, so the list holds the id alone.
    return requestIdArgs();
}

QString TransmitVideoFrameResponse::toString() const
{
    return ToStringBuilder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                               "client_server_protocol::TransmitVideoFrameResponse::toString")),
        Response::toString())
        .toString();
}

} // namespace client_server_protocol
