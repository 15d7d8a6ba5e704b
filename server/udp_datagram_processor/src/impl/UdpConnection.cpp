#include "impl/UdpConnection.h"

namespace udp_datagram_processor_impl {

AudioChannelIdCounter& AudioChannelIdCounter::processWide()
{
    static AudioChannelIdCounter counter;
    return counter;
}

UdpConnection::UdpConnection(qint64 userId, const QByteArray& userSessionId,
    const QByteArray& userSessionIdHash, qint32 audioChannelId)
    : m_userId(userId)
    , m_userSessionId(userSessionId)
    , m_userSessionIdHash(userSessionIdHash)
    , m_audioChannelId(audioChannelId)
    , m_userIntercomSummary(userId, {}, {}, {}, {})
{
    m_cipher.setPaddingEnabled(false);
}

void UdpConnection::setUdpCryptKey(const QByteArray& key)
{
    m_udpCryptKey = key;
    m_cipher.setKey(key);
}

QByteArray UdpConnection::encrypt(const QByteArray& data)
{
    return m_cipher.encrypt(data);
}

QByteArray UdpConnection::decrypt(QByteArrayView data)
{
    return m_cipher.decrypt(data);
}

} // namespace udp_datagram_processor_impl
