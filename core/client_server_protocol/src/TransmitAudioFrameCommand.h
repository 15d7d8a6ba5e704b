#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// One encoded audio frame of the sender, sent over UDP for the relay to pass
// on to its intercom peers. The server never decodes it.
class TransmitAudioFrameCommand : public NetworkMessage
{
public:
    // The null command: empty frame.
    TransmitAudioFrameCommand();
    explicit TransmitAudioFrameCommand(const QByteArray& serializedAudioFrame);

    const QByteArray& serializedAudioFrame() const { return m_serializedAudioFrame; }

    // [ByteArray frame]; later items are ignored. The null object after a
    // "Wrong args:" line when it is missing or of another type.
    static TransmitAudioFrameCommand fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The frame's length only.
    QString toString() const override;

private:
    QByteArray m_serializedAudioFrame;
};

HALVET_NETWORK_MESSAGE_CLASS(TransmitAudioFrameCommand)

} // namespace client_server_protocol
