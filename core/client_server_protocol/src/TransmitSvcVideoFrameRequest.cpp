/*
 * Turns a scalable-video frame request into its wire arguments and back. toArgs puts the request
 * id first, through the base class, then the frame serialized into one byte array by
 * SvcVideoFrameSerializer. fromArgs reads the id at index 0 and hands index 1 to
 * VideoFrameItems::read to rebuild the frame. Items are read by position, so both sides must keep
 * this order.
 */
#include "TransmitSvcVideoFrameRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/SvcVideoFrameSerializer.h"
#include "impl/VideoFrameItems.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::SvcVideoFrameSerializer;
using client_server_protocol_impl::VideoFrameItems;

namespace client_server_protocol {

TransmitSvcVideoFrameRequest::TransmitSvcVideoFrameRequest()
    : Request(NetworkMessageType::TransmitSvcVideoFrameRequest)
{
}

// The request id goes to Request; the frame is copied into the member.
TransmitSvcVideoFrameRequest::TransmitSvcVideoFrameRequest(
    qint32 requestId, const SvcVideoFrame& svcVideoFrame)
    : Request(NetworkMessageType::TransmitSvcVideoFrameRequest, requestId)
    , m_svcVideoFrame(svcVideoFrame)
{
}

TransmitSvcVideoFrameRequest TransmitSvcVideoFrameRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    SvcVideoFrame svcVideoFrame;
    // The chain stops at the first failure, so the frame is read only after the id has parsed. On
    // either failure the id that may already have been read is dropped, and the default-built
    // request comes back instead.
    if (!args.get(0, &requestId) || !VideoFrameItems::read(args, 1, &svcVideoFrame)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TransmitSvcVideoFrameRequest();
    }
    return TransmitSvcVideoFrameRequest(requestId, svcVideoFrame);
}

ArgList TransmitSvcVideoFrameRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The whole frame becomes one byte array, which fromArgs reads back from index 1.
    args.append(SvcVideoFrameSerializer::toByteArray(m_svcVideoFrame));
    return args;
}

QString TransmitSvcVideoFrameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TransmitSvcVideoFrameRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_svcVideoFrame.toString()"), m_svcVideoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
