/*
 * Converts a forwarded scalable-video frame event between its object form and a three-item
 * argument list, and builds its log text. The frame travels as one byte array: toArgs packs it
 * with SvcVideoFrameSerializer, and fromArgs unpacks it through VideoFrameItems from index 2, so
 * those two helpers must agree on the byte layout. The body has no request id, so the event id is
 * item 0.
 */
#include "SvcVideoFrameEvent.h"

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

// True here and false in the value constructor; this is what sets m_isNull, which toString
// reports.
SvcVideoFrameEvent::SvcVideoFrameEvent()
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEvent, true)
    , m_svcVideoFrameEventId(0)
    , m_senderUserId(0)
{
}

SvcVideoFrameEvent::SvcVideoFrameEvent(
    qint64 svcVideoFrameEventId, qint64 senderUserId, const SvcVideoFrame& svcVideoFrame)
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEvent, false)
    , m_svcVideoFrameEventId(svcVideoFrameEventId)
    , m_senderUserId(senderUserId)
    , m_svcVideoFrame(svcVideoFrame)
{
}

SvcVideoFrameEvent SvcVideoFrameEvent::fromArgs(const ArgList& args)
{
    qint64 svcVideoFrameEventId = 0;
    qint64 senderUserId = 0;
    SvcVideoFrame svcVideoFrame;
    // The frame is read last, so its bytes are decoded only after both ids have read.
    if (!args.get(0, &svcVideoFrameEventId) || !args.get(1, &senderUserId)
        || !VideoFrameItems::read(args, 2, &svcVideoFrame)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // On failure the values already read are dropped; the caller gets ids 0 and a null frame.
        return SvcVideoFrameEvent();
    }
    return SvcVideoFrameEvent(svcVideoFrameEventId, senderUserId, svcVideoFrame);
}

ArgList SvcVideoFrameEvent::toArgs() const
{
    ArgList args;
    args.append(m_svcVideoFrameEventId);
    args.append(m_senderUserId);
    // However many layers the frame holds, they go into this one item, so the body always has
    // exactly three items.
    args.append(SvcVideoFrameSerializer::toByteArray(m_svcVideoFrame));
    return args;
}

QString SvcVideoFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SvcVideoFrameEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_svcVideoFrameEventId"), m_svcVideoFrameEventId);
    builder.add(QStringLiteral("m_senderUserId"), m_senderUserId);
    builder.add(QStringLiteral("m_svcVideoFrame.toString()"), m_svcVideoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
