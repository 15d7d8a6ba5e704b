/*
 * Converts a camera-frame request to and from its argument list. toArgs writes the request id,
 * followed by the frame serialized into a single byte array by VideoFrameSerializer. fromArgs
 * reads the id from index 0 and rebuilds the frame from index 1 through VideoFrameItems::read. The
 * layout matches the scalable-video request, but this one uses HalvetVideoFrame and its own
 * serializer.
 */
#include "TransmitVideoFrameRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/VideoFrameItems.h"
#include "impl/VideoFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::VideoFrameItems;
using client_server_protocol_impl::VideoFrameSerializer;

namespace client_server_protocol {

TransmitVideoFrameRequest::TransmitVideoFrameRequest()
    : Request(NetworkMessageType::TransmitVideoFrameRequest)
{
}

TransmitVideoFrameRequest::TransmitVideoFrameRequest(qint32 requestId, const HalvetVideoFrame& videoFrame)
    : Request(NetworkMessageType::TransmitVideoFrameRequest, requestId)
    , m_videoFrame(videoFrame)
{
}

TransmitVideoFrameRequest TransmitVideoFrameRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    HalvetVideoFrame videoFrame;
    // Either failure discards what was read, the id included, and returns the default-built
    // request.
    if (!args.get(0, &requestId) || !VideoFrameItems::read(args, 1, &videoFrame)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TransmitVideoFrameRequest();
    }
    return TransmitVideoFrameRequest(requestId, videoFrame);
}

ArgList TransmitVideoFrameRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The frame goes as one byte array, so the list has the id items followed by exactly one frame
    // item.
    args.append(VideoFrameSerializer::toByteArray(m_videoFrame));
    return args;
}

QString TransmitVideoFrameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TransmitVideoFrameRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_videoFrame.toString()"), m_videoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
