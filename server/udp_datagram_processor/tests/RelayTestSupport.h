#pragma once

// Test helper: clients of the relay speaking the datagram form from the
// client's side (the session id hash in clear, the session id and one
// message encrypted under the session's key), on real loopback sockets.
#include "AesCrypt.h"
#include "NetworkMessage.h"
#include "UserSessionIdHash.h"
#include "serialization/ArgList.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace relay_test {

using client_server_protocol::NetworkMessage;

inline QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A UDP port free right now, for both families.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::Any, 0))
        return 0;
    return probe.localPort();
}

// A socket that holds a UDP port on every address without sharing it, as a
// process that is no relay would: nobody else can bind the port while it
// lives. Port 0: one the system chooses.
class UdpPortHolder
{
public:
    explicit UdpPortHolder(quint16 port = 0)
    {
        m_descriptor = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int off = 0;
        ::setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        if (::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
            return;
        }
        socklen_t length = sizeof(address);
        ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin6_port);
    }
    ~UdpPortHolder()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    UdpPortHolder(const UdpPortHolder&) = delete;
    UdpPortHolder& operator=(const UdpPortHolder&) = delete;

    bool isHolding() const { return m_descriptor >= 0; }
    quint16 port() const { return m_port; }

private:
    int m_descriptor = -1;
    quint16 m_port = 0;
};

// Whether someone has bound the UDP port (a relay binds it shared, which a
// holder that does not share cannot join).
inline bool isUdpPortTaken(quint16 port)
{
    return !UdpPortHolder(port).isHolding();
}

// One user session's client: its ids, its key and a socket of its own.
class RelayClient
{
public:
    explicit RelayClient(qint64 userId, const QHostAddress& bindAddress = QHostAddress::LocalHost)
        : userId(userId)
        , sessionId(randomBytes(32))
        , hash(client_server_protocol::calculateUserSessionIdHash(sessionId))
        , key(AesCrypt::generateKey())
    {
        EXPECT_TRUE(socket.bind(bindAddress, 0)) << socket.errorString().toStdString();
    }

    // The inner list [session id, message bytes] under `withKey`.
    QByteArray encryptedBody(
        const QByteArray& messageBytes, const QByteArray& insideId, const QByteArray& withKey)
    {
        ArgList inner;
        inner.append(insideId);
        inner.append(messageBytes);
        return m_aes.encrypt(inner.toByteArray(), withKey);
    }

    // A datagram as a client writes it: [hash, IV + ciphertext].
    static QByteArray datagram(const QByteArray& hash, const QByteArray& body)
    {
        ArgList outer;
        outer.append(hash);
        outer.append(body);
        return outer.toByteArray();
    }

    QByteArray datagramOf(const NetworkMessage& message)
    {
        return datagram(hash, encryptedBody(message.toByteArray(false), sessionId, key));
    }

    void sendRaw(const QByteArray& payload, quint16 port, const QHostAddress& to = QHostAddress::LocalHost)
    {
        ASSERT_EQ(socket.writeDatagram(payload, to, port), payload.size())
            << socket.errorString().toStdString();
    }
    void send(const NetworkMessage& message, quint16 port, const QHostAddress& to = QHostAddress::LocalHost)
    {
        sendRaw(datagramOf(message), port, to);
    }

    // The next datagram decrypted and parsed, or null when none comes in
    // time or it is not for this session (a failed expectation then).
    // *from: the address and port it came from.
    std::unique_ptr<NetworkMessage> receive(int limitMillis = 10000, QNetworkDatagram* from = nullptr)
    {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(limitMillis))
            return nullptr;
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (from)
            *from = datagram;
        const QByteArray plain = m_aes.decrypt(datagram.data(), key);
        ArgList inner;
        QByteArray insideId;
        QByteArray messageBytes;
        if (!ArgList::fromByteArray(plain, &inner) || !inner.get(0, &insideId)
            || !inner.get(1, &messageBytes)) {
            ADD_FAILURE() << "a datagram that is no encrypted inner list";
            return nullptr;
        }
        EXPECT_EQ(insideId, sessionId) << "the recipient's own session id is inside";
        return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(messageBytes));
    }

    // Everything that is pending now, read and counted.
    int drainPending()
    {
        int count = 0;
        while (socket.hasPendingDatagrams()) {
            socket.receiveDatagram();
            ++count;
        }
        return count;
    }

    const qint64 userId;
    const QByteArray sessionId;
    const QByteArray hash;
    QByteArray key;
    QUdpSocket socket;

private:
    AesCrypt m_aes;
};

} // namespace relay_test
