#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// An audio frame relayed over UDP: the sender, the channel the relay gave the
// sender's UDP connection, and the frame bytes as the sender sent them.
class AudioFrameEvent : public NetworkMessage
{
public:
    // The null event: ids 0, empty frame.
    AudioFrameEvent();
    AudioFrameEvent(qint64 senderUserId, qint32 audioChannelId, const QByteArray& serializedAudioFrame);

    qint64 senderUserId() const { return m_senderUserId; }
    qint32 audioChannelId() const { return m_audioChannelId; }
    const QByteArray& serializedAudioFrame() const { return m_serializedAudioFrame; }

    // [Int64 sender, Int32 channel, ByteArray frame]; later items are
    // ignored. The null object after a "Wrong args:" line when one is missing
    // or of another type.
    static AudioFrameEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's length only.
    QString toString() const override;

private:
    qint64 m_senderUserId;
    qint32 m_audioChannelId;
    QByteArray m_serializedAudioFrame;
};

HALVET_NETWORK_MESSAGE_CLASS(AudioFrameEvent)

} // namespace client_server_protocol
