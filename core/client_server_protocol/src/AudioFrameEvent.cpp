/*
 * Converts an audio frame event between its object form and a three-item wire list: sender user
 * id, audio channel id and frame bytes. It derives directly from NetworkMessage, so it carries no
 * request id. The flag each constructor passes to NetworkMessage marks whether the event is the
 * null one.
 */
#include "AudioFrameEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// Passes true to mark the null event, which toString reports as m_isNull and fromArgs returns on
// bad input.
AudioFrameEvent::AudioFrameEvent()
    : NetworkMessage(NetworkMessageType::AudioFrameEvent, true)
    , m_senderUserId(0)
    , m_audioChannelId(0)
{
}

AudioFrameEvent::AudioFrameEvent(
    qint64 senderUserId, qint32 audioChannelId, const QByteArray& serializedAudioFrame)
    : NetworkMessage(NetworkMessageType::AudioFrameEvent, false)
    , m_senderUserId(senderUserId)
    , m_audioChannelId(audioChannelId)
    , m_serializedAudioFrame(serializedAudioFrame)
{
}

AudioFrameEvent AudioFrameEvent::fromArgs(const ArgList& args)
{
    qint64 senderUserId = 0;
    qint32 audioChannelId = 0;
    QByteArray serializedAudioFrame;
    if (!args.get(0, &senderUserId) || !args.get(1, &audioChannelId) || !args.get(2, &serializedAudioFrame)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AudioFrameEvent();
    }
    return AudioFrameEvent(senderUserId, audioChannelId, serializedAudioFrame);
}

ArgList AudioFrameEvent::toArgs() const
{
    // Starts from an empty list because there is no request id prefix; the items go in the order
    // fromArgs reads them.
    ArgList args;
    args.append(m_senderUserId);
    args.append(m_audioChannelId);
    args.append(m_serializedAudioFrame);
    return args;
}

QString AudioFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AudioFrameEvent::toString")));
    // m_isNull comes first, so a null event from a failed fromArgs shows at once in a log line.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_senderUserId"), m_senderUserId);
    builder.add(QStringLiteral("m_audioChannelId"), m_audioChannelId);
    builder.add(QStringLiteral("m_serializedAudioFrame.size()"), m_serializedAudioFrame.size());
    return builder.toString();
}

} // namespace client_server_protocol
