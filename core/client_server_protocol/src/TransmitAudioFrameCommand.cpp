/*
 * Converts an audio-frame command to and from the argument list sent on the wire. fromArgs reads
 * one byte array, toArgs writes that array back as the only item, and toString logs only the
 * frame's size. The frame bytes are stored and appended as they are, with no parsing in either
 * direction.
 */
#include "TransmitAudioFrameCommand.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The true flag marks the object as null; its frame stays empty.
TransmitAudioFrameCommand::TransmitAudioFrameCommand()
    : NetworkMessage(NetworkMessageType::TransmitAudioFrameCommand, true)
{
}

// Any byte array gives a non-null command, the empty one included; only the default constructor
// makes the null one.
TransmitAudioFrameCommand::TransmitAudioFrameCommand(const QByteArray& serializedAudioFrame)
    : NetworkMessage(NetworkMessageType::TransmitAudioFrameCommand, false)
    , m_serializedAudioFrame(serializedAudioFrame)
{
}

TransmitAudioFrameCommand TransmitAudioFrameCommand::fromArgs(const ArgList& args)
{
    QByteArray serializedAudioFrame;
    // Only index 0 is read, and it must hold a byte array.
    if (!args.get(0, &serializedAudioFrame)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TransmitAudioFrameCommand();
    }
    return TransmitAudioFrameCommand(serializedAudioFrame);
}

ArgList TransmitAudioFrameCommand::toArgs() const
{
    ArgList args;
    args.append(m_serializedAudioFrame);
    return args;
}

QString TransmitAudioFrameCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TransmitAudioFrameCommand::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_serializedAudioFrame.size()"), m_serializedAudioFrame.size());
    return builder.toString();
}

} // namespace client_server_protocol
