/*
 * Builds, reads and prints the event that relays one video frame together with its sender's user
 * id. It is an event, not a request, so the body has no request id: item 0 is the sender and item
 * 1 is the frame bytes. VideoFrameSerializer writes the frame and VideoFrameItems reads it, so the
 * two must agree on the byte form. A failed read gives the null event.
 */
#include "VideoFrameEvent.h"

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

VideoFrameEvent::VideoFrameEvent()
    : NetworkMessage(NetworkMessageType::VideoFrameEvent, true)
    , m_senderUserId(0)
{
}

VideoFrameEvent::VideoFrameEvent(qint64 senderUserId, const HalvetVideoFrame& videoFrame)
    : NetworkMessage(NetworkMessageType::VideoFrameEvent, false)
    , m_senderUserId(senderUserId)
    , m_videoFrame(videoFrame)
{
}

VideoFrameEvent VideoFrameEvent::fromArgs(const ArgList& args)
{
    qint64 senderUserId = 0;
    HalvetVideoFrame videoFrame;
    // The frame reader starts at index 1, right after the sender item.
    if (!args.get(0, &senderUserId) || !VideoFrameItems::read(args, 1, &videoFrame)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // Callers detect the failure only through the null flag; the sender comes back as 0.
        return VideoFrameEvent();
    }
    return VideoFrameEvent(senderUserId, videoFrame);
}

ArgList VideoFrameEvent::toArgs() const
{
    ArgList args;
    // The sender goes in first as a plain Int64; unlike requests, no requestIdArgs items come
    // before it.
    args.append(m_senderUserId);
    args.append(VideoFrameSerializer::toByteArray(m_videoFrame));
    return args;
}

QString VideoFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::VideoFrameEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_senderUserId"), m_senderUserId);
    // The frame's own text form is used in place of its bytes.
    builder.add(QStringLiteral("m_videoFrame.toString()"), m_videoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
