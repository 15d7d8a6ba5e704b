/*
 * Converts the control server's error report between its one-text body and a value.
 */
#include "control_protocol/ServerErrorEvent.h"

#include "serialization/ArgList.h"

namespace halvet_server_control_protocol {

ServerErrorEvent::ServerErrorEvent()
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, true)
{
}

ServerErrorEvent::ServerErrorEvent(const QString& explanation)
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, false)
    , m_explanation(explanation)
{
}

ServerErrorEvent ServerErrorEvent::fromArgs(const ArgList& args)
{
    QString explanation;
    // Only item 0 is read; any further items are ignored and are not written back by toArgs.
    if (!args.get(0, &explanation)) {
        logWrongArgs(args);
        return ServerErrorEvent();
    }
    return ServerErrorEvent(explanation);
}

ArgList ServerErrorEvent::toArgs() const
{
    ArgList args;
    args.append(m_explanation);
    return args;
}

QString ServerErrorEvent::toString() const
{
    // The explanation is printed whole and unmasked, e.g. "ServerErrorEvent[m_explanation=disk
    // full]".
    return plainText(QStringLiteral("m_explanation=") + m_explanation);
}

} // namespace halvet_server_control_protocol
