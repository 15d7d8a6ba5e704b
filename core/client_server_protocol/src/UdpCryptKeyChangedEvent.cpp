/*
 * Moves the session's UDP key between the argument list and the event object while keeping its
 * bytes out of the log. fromArgs reads one byte array and toArgs writes it back as the only item.
 * The error path logs the list through the secret mode of ArgListLogText.
 */
#include "UdpCryptKeyChangedEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UdpCryptKeyChangedEvent::UdpCryptKeyChangedEvent()
    : NetworkMessage(NetworkMessageType::UdpCryptKeyChangedEvent, true)
{
}

UdpCryptKeyChangedEvent::UdpCryptKeyChangedEvent(const QByteArray& udpCryptKey)
    : NetworkMessage(NetworkMessageType::UdpCryptKeyChangedEvent, false)
    , m_udpCryptKey(udpCryptKey)
{
}

UdpCryptKeyChangedEvent UdpCryptKeyChangedEvent::fromArgs(const ArgList& args)
{
    QByteArray udpCryptKey;
    if (!args.get(0, &udpCryptKey)) {
        // SecretByteArrays sets this log line apart from the other messages, which call
        // ArgListLogText::of with the list alone.
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretByteArrays);
        return UdpCryptKeyChangedEvent();
    }
    // No length is checked here, so an empty key still yields a non-null event.
    return UdpCryptKeyChangedEvent(udpCryptKey);
}

ArgList UdpCryptKeyChangedEvent::toArgs() const
{
    ArgList args;
    args.append(m_udpCryptKey);
    return args;
}

QString UdpCryptKeyChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UdpCryptKeyChangedEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_udpCryptKey.size()"), m_udpCryptKey.size());
    return builder.toString();
}

} // namespace client_server_protocol
