#pragma once

#include "AesCrypt.h"
#include "impl/UdpEndpoint.h"
#include "impl/UdpReplayWindow.h"
#include "intercom/UserIntercomSummary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>

#include <atomic>

namespace udp_datagram_processor_impl {

// Hands out the audio channel ids of UDP connections: 1 first, then each
// next integer, never one twice while the process runs. The relay uses the
// process-wide counter; tests may make counters of their own.
class AudioChannelIdCounter
{
public:
    qint32 next() { return m_next.fetch_add(1, std::memory_order_relaxed); }
    // The one counter of the process, shared by every relay in it.
    static AudioChannelIdCounter& processWide();

private:
    std::atomic<qint32> m_next { 1 };
};

// What the relay knows of one user session: who it is, where its datagrams
// come from, its key, its intercom summary and its voice-echo flag. Owned by
// UdpConnectionPool; UDP thread only.
class UdpConnection
{
public:
    UdpConnection(qint64 userId, const QByteArray& userSessionId, const QByteArray& userSessionIdHash,
        qint32 audioChannelId);
    UdpConnection(const UdpConnection&) = delete;
    UdpConnection& operator=(const UdpConnection&) = delete;

    qint64 userId() const { return m_userId; }
    const QByteArray& userSessionId() const { return m_userSessionId; }
    const QByteArray& userSessionIdHash() const { return m_userSessionIdHash; }
    qint32 audioChannelId() const { return m_audioChannelId; }

    // Not null until replaced: the user id and four empty room sets.
    const UserIntercomSummary& userIntercomSummary() const { return m_userIntercomSummary; }
    void setUserIntercomSummary(const UserIntercomSummary& summary) { m_userIntercomSummary = summary; }
    bool isVoiceEchoEnabled() const { return m_isVoiceEchoEnabled; }
    void setVoiceEchoEnabled(bool enabled) { m_isVoiceEchoEnabled = enabled; }

    // Where the session's latest genuine datagram came from; null until one
    // came.
    const UdpEndpoint& peer() const { return m_peer; }
    QHostAddress peerAddress() const { return m_peer.address(); }
    quint16 peerPort() const { return m_peer.port(); }
    void setPeer(const QHostAddress& address, quint16 port)
    {
        m_peer = UdpEndpoint::fromHostAddress(address, port);
    }
    void setPeer(const UdpEndpoint& peer) { m_peer = peer; }

    const QByteArray& udpCryptKey() const { return m_udpCryptKey; }
    // Takes the key for the datagrams from now on and sets the cipher up for
    // it once. A key that is not 32 bytes leaves the connection without one
    // (an empty key silently, any other with AesCrypt's line). A key other
    // than the one in use starts an empty replay window: the IVs seen under
    // the old key mean nothing under the new one. The same key again keeps
    // it, so that handing a key over twice reopens no copy.
    void setUdpCryptKey(const QByteArray& key);
    bool hasUdpCryptKey() const { return m_cipher.hasKey(); }

    // IV and ciphertext of `data` under the key; empty (with AesCrypt's
    // line) without a key.
    QByteArray encrypt(const QByteArray& data);
    // The plaintext of an IV and ciphertext; empty (with AesCrypt's line)
    // without a key or for fewer than 16 bytes.
    QByteArray decrypt(QByteArrayView data);

    // Whether a datagram that decrypted to this session's id is new: its IV
    // (the first 16 bytes of `ciphertext`) was not seen under the current
    // key and is not one of ours. A new one is remembered; false means a
    // copy (of the client's datagram, or of one we sent it) to be dropped.
    bool admitIv(QByteArrayView ciphertext);
    // The bytes that lead the IV of every datagram encrypted for this
    // session: drawn at random per connection, so that no client's way of
    // making IVs meets them more often than by chance.
    const QByteArray& ivPrefix() const { return m_ivPrefix; }

    // Scratch mark of UdpDatagramDispatcher: the pass that last listed this
    // connection, so a pass lists it once without searching its list.
    quint64 dispatchMark = 0;

private:
    const qint64 m_userId;
    const QByteArray m_userSessionId;
    const QByteArray m_userSessionIdHash;
    const qint32 m_audioChannelId;
    UserIntercomSummary m_userIntercomSummary;
    bool m_isVoiceEchoEnabled = false;
    UdpEndpoint m_peer;
    QByteArray m_udpCryptKey;
    AesCrypt m_cipher;
    QByteArray m_ivPrefix;
    UdpReplayWindow m_replayWindow;
};

} // namespace udp_datagram_processor_impl
