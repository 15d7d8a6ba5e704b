#include "impl/UdpConnection.h"

#include <QRandomGenerator>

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
    // A datagram of ours sent back under the session's hash decrypts to the
    // session's own id like a genuine one, and after a few flipped bits (the
    // cipher does not detect them) it reads as a message of the client's.
    // Its IV gives it away: ours all begin with these bytes, which a client
    // drawing its IVs at random hits once in 2^32 datagrams.
    const quint32 prefix = QRandomGenerator::system()->generate();
    m_ivPrefix = QByteArray(reinterpret_cast<const char*>(&prefix), sizeof(prefix));
    m_cipher.setIvPrefix(m_ivPrefix);
}

void UdpConnection::setUdpCryptKey(const QByteArray& key)
{
    if (key != m_udpCryptKey)
        m_replayWindow.clear();
    m_udpCryptKey = key;
    m_cipher.setKey(key);
}

bool UdpConnection::admitIv(QByteArrayView ciphertext)
{
    if (ciphertext.size() < UdpReplayWindow::IvSize || ciphertext.startsWith(m_ivPrefix))
        return false;
    return m_replayWindow.admit(ciphertext.first(UdpReplayWindow::IvSize));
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
