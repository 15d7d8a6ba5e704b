#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// Hands a client its session's key for the encrypted UDP channel, after a
// login and whenever the key changes.
class UdpCryptKeyChangedEvent : public NetworkMessage
{
public:
    // The null event: empty key.
    UdpCryptKeyChangedEvent();
    explicit UdpCryptKeyChangedEvent(const QByteArray& udpCryptKey);

    // A secret: the AES-256 key of the session's datagrams.
    const QByteArray& udpCryptKey() const { return m_udpCryptKey; }

    // [ByteArray key], of any length. The null object after a "Wrong args:"
    // line, byte arrays masked, when the item is missing or of another type.
    static UdpCryptKeyChangedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The key's length, never its bytes.
    QString toString() const override;

private:
    QByteArray m_udpCryptKey;
};

HALVET_NETWORK_MESSAGE_CLASS(UdpCryptKeyChangedEvent)

} // namespace client_server_protocol
